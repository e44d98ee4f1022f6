#include "analysis/session_lines.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_context.h"
#include "analysis/call_summary.h"
#include "analysis/checked_single.h"
#include "analysis/number_reading.h"
#include "platform/text_output.h"
#include "screen/error_pause.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

constexpr std::string_view kIndent = "                     ";  // 21 blanks

// Whether the first `c` of the text stands after its first character.
bool firstAfterStart(std::string_view text, char c) {
  const std::size_t at = text.find(c);
  return at != std::string_view::npos && at >= 1;
}

bool endsWithComma(std::string_view word) {
  return !word.empty() && word.back() == ',';
}

// The remote's name as the " Poller:" line writes it: the words up to the
// first one that ends in a comma, joined by single blanks, without that
// comma (nor blanks before it). Mostly the line has them so: the name is then a view into it;
// otherwise it is put together in `joined`.
std::string_view pollerName(const LineWords& line, std::string& joined) {
  const std::string_view first = line.word(3);
  std::size_t length = 0;  // of the words and single blanks between them
  std::string_view last;
  int words = 0;
  for (int n = 3; n <= LineWords::kMaxWords; ++n) {
    const std::string_view word = line.word(n);
    if (word.empty()) break;
    length += (words > 0 ? 1 : 0) + word.size();
    last = word;
    ++words;
    if (endsWithComma(word)) break;
  }
  if (words == 0) return {};
  const std::size_t comma = endsWithComma(last) ? 1 : 0;
  std::string_view name;
  if (static_cast<std::size_t>(last.data() + last.size() - first.data()) == length) {
    name = std::string_view(first.data(), length - comma);
  } else {
    joined.clear();
    for (int n = 3; n < 3 + words; ++n) {
      if (n > 3) joined.push_back(' ');
      joined.append(line.word(n));
    }
    name = std::string_view(joined).substr(0, joined.size() - comma);
  }
  // A comma that stood apart leaves a blank before it.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace

void SessionLines::unexpectedPasswords(AnalysisContext& context) {
  RemoteIdentity& identity = context.identity;
  const LineWords& line = context.line();
  while (isUnexpectedPassword(line)) {
    if (identity.unexpectedCount < RemoteIdentity::kMaxUnexpected) {
      ++identity.unexpectedCount;
      identity.unexpectedPasswords[identity.unexpectedCount].assign(line.word(7));
    }
    context.reader.next();
  }
}

void SessionLines::passwordError(AnalysisContext& context) {
  if (!isPasswordError(context.line())) return;
  context.figures.passwordError();
}

void SessionLines::handshakeFailure(AnalysisContext& context, CallSide side) {
  if (!isHandshakeFailure(context.line())) return;
  context.figures.handshakeFailure(side);
}

bool SessionLines::errorLine(AnalysisContext& context) {
  const LineWords& line = context.line();
  if (!isErrorLine(line)) return false;
  context.figures.errorLine(line.word(6) == "(incomplete)", line.word(3));

  TextOutput& report = context.report;
  report.write(line.chars(1, 12));
  if (isPasswordError(line)) {
    report.write("  ERROR: Password error from ");
    report.write(line.word(10));
  } else {
    report.write("  ERROR: ");
    report.write(line.from(13));
  }
  report.endLine();

  context.figures.message({context.logClock.currentDate, " ", line.chars(1, 65)});
  context.figures.alert();

  if (!isHandshakeFailure(context.line())) return false;
  CallSummary::clearCall(context.identity);
  return true;
}

bool SessionLines::pollerLine(AnalysisContext& context) {
  RemoteIdentity& identity = context.identity;
  const LineWords& line = context.line();
  if (identity.identified || line.word(1) != "+") return false;

  const std::string_view event = line.chars(13, 19);
  if (line.from(13) == "Rescan requested" ||
      (event.size() == 7 && event.substr(0, 6) == "Event " && event[6] >= '0' &&
       event[6] <= '9')) {
    return true;
  }

  TextOutput& report = context.report;
  report.write(line.chars(1, 12));
  report.write(" Poller:");
  // The words up to the first one ending in a comma (the name), then the
  // first later word that looks like an address.
  bool commaSeen = false;
  for (int n = 3; n <= LineWords::kMaxWords; ++n) {
    const std::string_view word = line.word(n);
    if (word.empty()) break;
    if (!commaSeen) {
      report.write(" ");
      report.write(word);
    } else if (firstAfterStart(word, ':') && firstAfterStart(word, '/')) {
      report.write(" ");
      report.write(word);
      report.write(", ");
      break;
    }
    if (endsWithComma(word)) commaSeen = true;
  }

  identity.identified = true;
  if (!identity.connectWritten) {
    report.write(trimmedConnectText(context.connectText));
    report.endLine();
    identity.connectWritten = true;
  }
  identity.findMainAddress(line);
  std::string joined;
  context.sessions().identify(identity.akaList[0], pollerName(line, joined));
  return false;
}

void SessionLines::akaLine(AnalysisContext& context) {
  const LineWords& line = context.line();
  if (line.word(3) != "AKA:") return;
  RemoteIdentity& identity = context.identity;
  for (int k = 0; k < 3; ++k) {
    const int slot = identity.nextAkaSlot + k;
    if (slot <= RemoteIdentity::kMaxAka) {
      identity.akaList[slot].assign(line.word(4 + k));
      if (slot > identity.akaEnd) identity.akaEnd = slot;
    }
  }
  // Past the last position nothing more is kept; the slot stops there.
  if (identity.nextAkaSlot <= RemoteIdentity::kMaxAka) identity.nextAkaSlot += 3;
}

void SessionLines::sysOpLine(AnalysisContext& context) {
  const LineWords& line = context.line();
  if (line.word(3) != "SysOp:") return;
  TextOutput& report = context.report;
  report.write(kIndent);
  report.write("SysOp:  ");
  report.write(line.from(20));
  report.endLine();

  RemoteIdentity& identity = context.identity;
  auto& akas = identity.akaList;
  // The last position before the first empty one (-1: position 0 empty).
  int last = RemoteIdentity::kMaxAka;
  for (int i = 0; i <= RemoteIdentity::kMaxAka; ++i) {
    if (akas[i].empty()) {
      last = i - 1;
      break;
    }
  }
  // Addresses the remote offered as unexpected passwords are not its AKAs.
  // Each comparison first takes one trailing comma off the address.
  for (int i = 0; i <= last; ++i) {
    if (identity.unexpectedCount == 0) {
      // No passwords (all entries empty): the comparisons only take off
      // commas, one each, and clear nothing that is not empty already.
      for (int j = 0; j <= last && endsWithComma(akas[i]); ++j) akas[i].pop_back();
      continue;
    }
    for (int j = 0; j <= last; ++j) {
      if (endsWithComma(akas[i])) akas[i].pop_back();
      if (akas[i] == identity.unexpectedPasswords[j]) akas[i].clear();
    }
  }

  if (akas[1].empty()) return;
  report.write(kIndent);
  report.write("AKAs:   ");
  int written = 0;
  const int end = std::min(identity.akaEnd, RemoteIdentity::kMaxAka);
  for (int i = 1; i <= end; ++i) {
    if (akas[i].empty()) continue;
    if (written > 0 && written % 4 == 0) {
      report.endLine();
      report.write("                             ");  // 29 blanks
    }
    report.write(akas[i]);
    report.write(" ");
    ++written;
  }
  report.endLine();
}

bool SessionLines::callingInterrupts(const LineWords& line) {
  const std::string_view text = line.text();
  return firstAfterStart(text, ',') && firstAfterStart(text, ':') &&
         firstAfterStart(text, '/');
}

double SessionLines::onlineTime(AnalysisContext& context, CallSide side) {
  const std::string_view word = context.line().word(5);
  const std::string_view last = word.size() > 3 ? word.substr(word.size() - 3) : word;
  const float seconds = readSingle(last);
  const float minutes = readSingle(word);
  context.figures.onlineTime(side, seconds, minutes);
  return double(seconds) + 60.0 * double(minutes);
}

void SessionLines::completedSession(AnalysisContext& context, CallSide side) {
  const double seconds = onlineTime(context, side);
  context.sessions().addOnline(seconds);
  CallSummary::finish(context);
  context.sessions().endSession(false);
}

void SessionLines::logEnded(AnalysisContext& context) { context.sessions().closeOpenSession(); }

void SessionLines::pollEndedAbnormally(AnalysisContext& context) {
  context.figures.pollEndedAbnormally(context.logClock.currentDate,
                                      context.logClock.lastTimeStamp);
  context.report.writeLine("              ERROR: > Poll ended abnormally! <");
}

}  // namespace talmor
