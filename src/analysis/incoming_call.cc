#include "analysis/incoming_call.h"

#include <string_view>

#include "analysis/analysis_context.h"
#include "analysis/call_summary.h"
#include "analysis/file_transfer.h"
#include "analysis/session_lines.h"
#include "platform/text_chars.h"
#include "platform/text_output.h"
#include "screen/error_pause.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

constexpr std::string_view kNoCarrier = " then NO CARRIER";
constexpr std::string_view kUnableToProcess = " (unable to process)";

void countFailedCall(AnalysisContext& context) {
  context.figures.failedCall();
}

// The "Lost:" report line, built from the line before the current one.
void writeLostLine(AnalysisContext& context, std::string_view suffix) {
  const std::string_view previous = context.view.liveLines().previous();
  TextOutput& report = context.report;
  report.write(textChars(previous, 1, 12));
  report.write("   Lost: ");
  report.write(textChars(previous, 13, 50));
  report.write(suffix);
  report.endLine();
}

// A call that could not be followed. `lostSuffix` is " then NO CARRIER"
// from the ring phase, otherwise empty.
void lostEnding(AnalysisContext& context, std::string_view lostSuffix) {
  context.reader.unread();
  countFailedCall(context);
  context.report.endLine();
  if (lostSuffix.empty()) lostSuffix = kUnableToProcess;
  writeLostLine(context, lostSuffix);
  context.figures.message({context.logClock.currentDate, " ",
                           textChars(context.view.liveLines().previous(), 1, 45), lostSuffix});
  context.figures.alert();
}

// The session was cut short by a line that starts something else.
void interruptedEnding(AnalysisContext& context) {
  context.reader.unread();
  const RemoteIdentity& identity = context.identity;
  if (identity.unexpectedCount > 1 || identity.identified) {
    context.figures.pollerError();
    SessionLines::pollEndedAbnormally(context);
  } else {
    countFailedCall(context);
    context.figures.message(
        {textChars(context.view.liveLines().previous(), 1, 45), kUnableToProcess});
    writeLostLine(context, kUnableToProcess);
  }
  context.figures.alert();
  CallSummary::finish(context);
  context.sessions().endSession(true);
}

// The "From" line: on-line time, summary.
void completedEnding(AnalysisContext& context) {
  SessionLines::completedSession(context, CallSide::Incoming);
}

bool isLostAfterConnect(const LineWords& line) {
  const std::string_view status = line.word(1);
  return status == "=" || status == "-" || status == "!" || status.empty() ||
         line.word(3) == "Calling" ||
         (line.word(3) == "Preparing" && line.word(4) == "outbound" &&
          line.word(5) == "mail");
}

// Ring phase: further "RING" and "DFRS:" lines are passed over. Returns
// false when no "CONNECT" follows (the call is lost).
bool ringPhase(AnalysisContext& context) {
  const LineWords& line = context.line();
  do {
    context.call.inCall = -1;
    context.identity.nextAkaSlot = 1;
    context.reader.next();
  } while (line.word(3) == "RING" || line.word(3) == "DFRS:");
  if (line.word(3) == "CONNECT") return true;
  const bool noCarrier = line.word(3) == "NO" && line.word(4) == "CARRIER";
  lostEnding(context, noCarrier ? kNoCarrier : std::string_view());
  return false;
}

// Connection phase, from the "CONNECT" line: a lost call, a rejected one,
// a human caller, or (true) a mail session that starts with the current
// line.
bool connectionPhase(AnalysisContext& context) {
  const LineWords& line = context.line();
  FigureOps& figures = context.figures;
  figures.speedClasses(line.word(4));
  takeConnectText(context.connectText, line);
  context.reader.next();
  if (line.chars(13, 27) == "Sending text in") context.reader.next();
  if (isLostAfterConnect(line)) {
    lostEnding(context, {});
    return false;
  }
  if (line.word(3) == "Rejecting") {
    figures.reject();
    return false;
  }
  if (line.word(3) == "Incoming") {
    figures.humanCaller();
    return false;
  }
  figures.poll(CallSide::Incoming);
  context.report.endLine();
  context.sessions().beginSession(CallSide::Incoming, context.logClock.currentDate,
                                  context.logClock.lastTimeStamp);
  return true;
}

// Mail session, starting with the current line. Word 3 is looked at once
// (SessionWord) and each handler is called for its own kind of line only,
// in the order in which the handlers act on a line.
void mailSession(AnalysisContext& context) {
  const LineWords& line = context.line();
  for (;;) {
    SessionWord kind = SessionLines::sessionWord(line.word(3));
    if (SessionLines::interrupts(line, kind)) return interruptedEnding(context);
    if (kind == SessionWord::From) return completedEnding(context);
    if (SessionLines::errorSteps(context, line, kind, CallSide::Incoming)) {
      context.sessions().endSession(true);
      return;  // handshake failure: no summary
    }
    if (!context.identity.identified && line.word(1) == "+" && SessionLines::pollerLine(context)) {
      context.sessions().endSession(true);
      return lostEnding(context, {});
    }
    SessionLines::sessionSteps(context, kind, CallSide::Incoming);
    if (kind == SessionWord::Freq) FileTransfer::writeRequestLine(context);
    context.reader.next();
  }
}

}  // namespace

void IncomingCall::run(AnalysisContext& context) {
  if (ringPhase(context) && connectionPhase(context)) mailSession(context);
}

}  // namespace talmor
