#include "analysis/session_lines.h"

#include <algorithm>
#include <cmath>

#include "analysis/call_summary.h"
#include "analysis/checked_single.h"
#include "analysis/number_text.h"
#include "app/run_context.h"
#include "screen/error_pause.h"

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

void alert(Run& run) {
  ErrorPause::alert(run.screen, run.console, run.options.pauseFlag,
                    run.options.beepFlag);
}

}  // namespace

std::string_view textChars(std::string_view text, std::size_t from,
                           std::size_t to) {
  if (from < 1) from = 1;
  if (from > text.size() || to < from) return {};
  return text.substr(from - 1, to - from + 1);
}

void SessionLines::unexpectedPasswords(Run& run) {
  RemoteIdentity& identity = run.identity;
  const LineWords& line = run.line();
  while (isUnexpectedPassword(line)) {
    if (identity.unexpectedCount < RemoteIdentity::kMaxUnexpected) {
      ++identity.unexpectedCount;
      identity.unexpectedPasswords[identity.unexpectedCount].assign(line.word(7));
    }
    run.reader.next(run);
  }
}

void SessionLines::passwordError(Run& run) {
  if (!isPasswordError(run.line())) return;
  Statistics& stats = run.stats;
  stats.passwordErrors += 1;
  run.screen.setColour(12, 0);
  Statistics::writeCount(run.screen, cells::kPasswordErrors,
                         stats.passwordErrors, "###");
  stats.otherErrors -= 1;
  run.defaultColour();
}

void SessionLines::handshakeFailure(Run& run, float& counter, ScreenCell cell) {
  if (!isHandshakeFailure(run.line())) return;
  counter += 1;
  run.screen.setColour(12, 0);
  Statistics::writeCount(run.screen, cell, counter, "####");
  run.stats.otherErrors -= 1;
  run.defaultColour();
}

bool SessionLines::errorLine(Run& run) {
  const LineWords& line = run.line();
  if (!isErrorLine(line)) return false;
  TextScreen& screen = run.screen;
  Statistics& stats = run.stats;
  screen.setColour(12, 0);
  stats.otherErrors += 1;
  if (line.word(6) == "(incomplete)") {
    if (line.word(3) == "Send") stats.txFileErrors += 1;
    if (line.word(3) == "Rcvd") stats.rxFileErrors += 1;
    stats.otherErrors -= 1;
    if (stats.txFileErrors > 0) {
      Statistics::writeCount(screen, cells::kTxFileErrors, stats.txFileErrors, "###");
    }
    if (stats.rxFileErrors > 0) {
      Statistics::writeCount(screen, cells::kRxFileErrors, stats.rxFileErrors, "###");
    }
  }
  if (stats.otherErrors != 0) {
    Statistics::writeCount(screen, cells::kOtherErrors, stats.otherErrors, "###");
  }

  TextOutput& report = run.report;
  report.write(line.chars(1, 12));
  if (isPasswordError(line)) {
    report.write("  ERROR: Password error from ");
    report.write(line.word(10));
  } else {
    report.write("  ERROR: ");
    report.write(line.from(13));
  }
  report.endLine();

  beginMessage(screen);
  screen.write(run.logClock.currentDate);
  screen.write(" ");
  screen.write(line.chars(1, 65));
  alert(run);

  if (!isHandshakeFailure(run.line())) return false;
  CallSummary::clearCall(run.identity);
  return true;
}

bool SessionLines::pollerLine(Run& run) {
  RemoteIdentity& identity = run.identity;
  const LineWords& line = run.line();
  if (identity.identified || line.word(1) != "+") return false;

  const std::string_view event = line.chars(13, 19);
  if (line.from(13) == "Rescan requested" ||
      (event.size() == 7 && event.substr(0, 6) == "Event " && event[6] >= '0' &&
       event[6] <= '9')) {
    return true;
  }

  TextOutput& report = run.report;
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
    report.write(trimmedConnectText(run.connectText));
    report.endLine();
    identity.connectWritten = true;
  }
  identity.findMainAddress(line);
  return false;
}

void SessionLines::akaLine(Run& run) {
  const LineWords& line = run.line();
  if (line.word(3) != "AKA:") return;
  RemoteIdentity& identity = run.identity;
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

void SessionLines::sysOpLine(Run& run) {
  const LineWords& line = run.line();
  if (line.word(3) != "SysOp:") return;
  TextOutput& report = run.report;
  report.write(kIndent);
  report.write("SysOp:  ");
  report.write(line.from(20));
  report.endLine();

  RemoteIdentity& identity = run.identity;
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

void SessionLines::onlineTime(Run& run, float& major, float& minor,
                              ScreenCell cell) {
  const std::string_view word = run.line().word(5);
  const std::string_view last = word.size() > 3 ? word.substr(word.size() - 3) : word;
  const float seconds = readSingle(last);
  const float minutes = readSingle(word);
  minor = checkedSingle(minor + seconds + 60.0f * minutes);
  if (minor > 59) {
    // As many minutes carried as taking 60 away, one at a time, would.
    const double carried = std::ceil((double(minor) - 59.0) / 60.0);
    major = checkedSingle(double(major) + carried);
    minor = static_cast<float>(double(minor) - 60.0 * carried);
  }
  Statistics::writeOnlineTime(run.screen, cell, major, minor);
}

void SessionLines::pollEndedAbnormally(Run& run) {
  TextScreen& screen = run.screen;
  run.defaultColour();
  beginMessage(screen);
  screen.write(run.logClock.currentDate);
  const std::string& time = run.logClock.lastTimeStamp;
  if (time.size() < 11) screen.repeat(' ', static_cast<int>(11 - time.size()));
  screen.write(time);
  screen.write("  > Poll ended abnormally! <");
  run.report.writeLine("              ERROR: > Poll ended abnormally! <");
}

void SessionLines::beginMessage(TextScreen& screen) {
  screen.locate(24, 1);
  screen.repeat(' ', 80);
  screen.locate(24, 1);
  screen.setColour(12, 0);
}

}  // namespace talmor
