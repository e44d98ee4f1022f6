// SessionLines: the line handlers that both call analyses apply to every
// line of a mail session, and the pieces of a session's ending that the two
// share.
//
// Each handler looks at the current line of the run's LineWords and does
// nothing when the line is not its kind. Only unexpectedPasswords reads
// further lines. Handlers that show an error end with the alert of the
// error pause, which may throw Aborted (Esc at the pause); report writes
// may throw Failure.
#pragma once

#include <cstddef>
#include <string_view>

#include "analysis/file_transfer.h"
#include "analysis/statistics.h"
#include "figures/call_side.h"
#include "log/line_words.h"

namespace talmor {

struct AnalysisContext;

// What word 3 of a session line can make of it: the one kind of line
// (Other for none) whose test starts with that word. The session loops look
// at word 3 once and go only to the steps that can apply.
enum class SessionWord : unsigned char {
  Other,
  Calling,
  Ring,
  Event,
  From,
  To,
  Unexpected,
  Password,
  Session,
  Terminating,
  Aka,
  SysOp,
  Sent,
  Rcvd,
  Freq,
};

struct SessionLines {
  // The kind that word 3 names. Tests in the order of how often the kinds
  // come (transfers first), as a chain of compares rather than a jump
  // table: the branches are then each predicted on their own.
  static SessionWord sessionWord(std::string_view word) {
    const std::size_t size = word.size();
    if (size == 4) {
      if (word == "Sent") return SessionWord::Sent;
      if (word == "Rcvd") return SessionWord::Rcvd;
      if (word == "From") return SessionWord::From;
      if (word == "AKA:") return SessionWord::Aka;
      if (word == "RING") return SessionWord::Ring;
      return SessionWord::Other;
    }
    if (size == 6) return word == "SysOp:" ? SessionWord::SysOp : SessionWord::Other;
    if (size == 2) return word == "To" ? SessionWord::To : SessionWord::Other;
    if (size < 5) return SessionWord::Other;
    if (word == "Calling") return SessionWord::Calling;
    if (word == "Unexpected") return SessionWord::Unexpected;
    if (word == "Event") return SessionWord::Event;
    if (word == "FREQ:") return SessionWord::Freq;
    if (word == "Session") return SessionWord::Session;
    if (word == "Password") return SessionWord::Password;
    if (word == "Terminating") return SessionWord::Terminating;
    return SessionWord::Other;
  }

  // The kinds of line the handlers below act on. Most lines of a session
  // are none of them, so the call analyses test these first and call a
  // handler only for its own kind.
  static bool isUnexpectedPassword(const LineWords& line) {
    return line.word(3) == "Unexpected" && line.word(4) == "password,";
  }
  static bool isPasswordError(const LineWords& line) {
    return line.word(3) == "Password" && line.word(4) == "error:";
  }
  static bool isHandshakeFailure(const LineWords& line) {
    return line.word(3) == "Session" && line.word(4) == "handshake" &&
           line.word(5) == "failure";
  }
  static bool isErrorLine(const LineWords& line) {
    return line.word(1) == "?" || (line.word(3) == "Terminating" && line.word(4) == "call");
  }

  // The error steps both session loops take on a line, in their order:
  // unexpected passwords (which move on to a later line; `kind` then names
  // that line's word 3), a password error, a handshake failure (of the calls
  // from `side`) and an error line. Each
  // handler is called only for the kind it acts on and tests the rest
  // itself. Returns true when the error line ends the call without a
  // summary (see errorLine). Throws like the handlers.
  static bool errorSteps(AnalysisContext& context, const LineWords& line, SessionWord& kind,
                         CallSide side) {
    if (kind == SessionWord::Unexpected) {
      unexpectedPasswords(context);
      kind = sessionWord(line.word(3));
    }
    if (kind == SessionWord::Password) passwordError(context);
    if (kind == SessionWord::Session) handshakeFailure(context, side);
    return (kind == SessionWord::Terminating || line.word(1) == "?") && errorLine(context);
  }

  // The steps both session loops take on a line that goes on with the
  // session: a transfer (most of a session's lines, tested first), a
  // "SysOp:" line, an "AKA:" line. Each handler is called for its own kind
  // only. Throws like the handlers.
  static void sessionSteps(AnalysisContext& context, SessionWord kind, CallSide side) {
    if (kind == SessionWord::Sent) {
      FileTransfer::account(context, Direction::Sent, side);
    } else if (kind == SessionWord::Rcvd) {
      FileTransfer::account(context, Direction::Received, side);
    } else if (kind == SessionWord::SysOp) {
      sysOpLine(context);
    } else if (kind == SessionWord::Aka) {
      akaLine(context);
    }
  }

  // "Unexpected password," lines: word 7 of each goes into the next free
  // position of unexpectedPasswords (dropped once 50 are kept), and the
  // next line is read. Afterwards the current line is the first line that
  // is not such a line. Throws like LogReader::next.
  static void unexpectedPasswords(AnalysisContext& context);
  // "Password error:": passwordErrors up and shown; otherErrors down (not
  // shown).
  static void passwordError(AnalysisContext& context);
  // "Session handshake failure": counted and shown as a handshake failure
  // of the calls from `side` (FigureOps::handshakeFailure).
  static void handshakeFailure(AnalysisContext& context, CallSide side);
  // A "?" line or a "Terminating call" line: counted, reported as an
  // "ERROR:" line, shown as the message, then the alert. Returns true when the
  // line is a handshake failure: the identification is then cleared and
  // the call ends without a summary.
  static bool errorLine(AnalysisContext& context);
  // The first "+" line of an incoming session: writes the " Poller:" line
  // with the remote's name and address and the connection text, marks the
  // remote identified and looks for its main address. Returns true (and
  // writes nothing) when the line shows that no session took place
  // ("Rescan requested", "Event 0" to "Event 9"): the call is lost.
  static bool pollerLine(AnalysisContext& context);
  // "AKA:": words 4-6 into the next three AKA positions (what lies past
  // position 50 is dropped).
  static void akaLine(AnalysisContext& context);
  // "SysOp:": the "SysOp:" report line, then the AKA list without the
  // addresses that were offered as unexpected passwords, as "AKAs:" lines.
  static void sysOpLine(AnalysisContext& context);

  // Whether the line starts something else and so interrupts a session: a
  // "Calling" line whose first ",", ":" and "/" all stand after character
  // 1, a "+" "RING" line, a day line, or an "Event" line whose word 4 has
  // "-" as its second character.
  // `kind` is the sessionWord of the line's word 3. Inline: the session
  // loops ask it for every line, and most lines are Other.
  static bool interrupts(const LineWords& line, SessionWord kind) {
    if (line.word(1) == "----------") return true;
    if (kind != SessionWord::Ring && kind != SessionWord::Calling &&
        kind != SessionWord::Event) {
      return false;
    }
    if (kind == SessionWord::Ring) return line.word(1) == "+";
    if (kind == SessionWord::Calling) return callingInterrupts(line);
    if (kind == SessionWord::Event) {
      const std::string_view event = line.word(4);
      return event.size() >= 2 && event[1] == '-';
    }
    return false;
  }
  // A "Calling" line: whether its first ",", ":" and "/" all stand after
  // character 1.
  static bool callingInterrupts(const LineWords& line);
  // Adds the on-line time of word 5 (minutes, ":", two-digit seconds and a
  // separator) to the on-line time of the calls from `side` and shows it.
  // Returns the seconds the call added.
  static double onlineTime(AnalysisContext& context, CallSide side);
  // The end of a session that completed (its "From" or "To" line): the
  // on-line time added and shown for `side`, the call summary,
  // and the session reported ended to the session listener.
  static void completedSession(AnalysisContext& context, CallSide side);
  // The message and the report line of a session that ended abnormally;
  // the counter is the caller's. No alert.
  static void pollEndedAbnormally(AnalysisContext& context);
  // The log ended: a session it ended inside is reported to the session
  // listener as it stands (closeOpenSession). Throws what the listener
  // throws.
  static void logEnded(AnalysisContext& context);
};


}  // namespace talmor
