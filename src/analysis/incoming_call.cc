#include "analysis/incoming_call.h"

#include <string_view>

#include "analysis/call_summary.h"
#include "analysis/file_transfer.h"
#include "analysis/session_lines.h"
#include "app/run_context.h"
#include "screen/error_pause.h"

namespace talmor {
namespace {

constexpr std::string_view kNoCarrier = " then NO CARRIER";
constexpr std::string_view kUnableToProcess = " (unable to process)";

void alert(Run& run) {
  ErrorPause::alert(run.screen, run.console, run.options.pauseFlag,
                    run.options.beepFlag);
}

void countFailedCall(Run& run) {
  run.stats.failedCalls += 1;
  run.screen.setColour(12, 0);
  Statistics::writeCount(run.screen, cells::kFailedCalls, run.stats.failedCalls,
                         "####");
  run.defaultColour();
}

// The "Lost:" report line, built from the line before the current one.
void writeLostLine(Run& run, std::string_view suffix) {
  const std::string_view previous = run.window.previous();
  TextOutput& report = run.report;
  report.write(textChars(previous, 1, 12));
  report.write("   Lost: ");
  report.write(textChars(previous, 13, 50));
  report.write(suffix);
  report.endLine();
}

// A call that could not be followed. `lostSuffix` is " then NO CARRIER"
// from the ring phase, otherwise empty.
void lostEnding(Run& run, std::string_view lostSuffix) {
  run.linePending = true;
  countFailedCall(run);
  run.report.endLine();
  if (lostSuffix.empty()) lostSuffix = kUnableToProcess;
  writeLostLine(run, lostSuffix);
  TextScreen& screen = run.screen;
  SessionLines::beginMessage(screen);
  screen.write(run.logClock.currentDate);
  screen.write(" ");
  screen.write(textChars(run.window.previous(), 1, 45));
  screen.write(lostSuffix);
  alert(run);
}

// The session was cut short by a line that starts something else.
void interruptedEnding(Run& run) {
  run.linePending = true;
  const RemoteIdentity& identity = run.identity;
  if (identity.unexpectedCount > 1 || identity.identified) {
    run.stats.pollerErrors += 1;
    run.screen.setColour(12, 0);
    Statistics::writeCount(run.screen, cells::kPollerErrors,
                           run.stats.pollerErrors, "####");
    SessionLines::pollEndedAbnormally(run);
  } else {
    countFailedCall(run);
    TextScreen& screen = run.screen;
    SessionLines::beginMessage(screen);
    screen.write(textChars(run.window.previous(), 1, 45));
    screen.write(kUnableToProcess);
    writeLostLine(run, kUnableToProcess);
  }
  alert(run);
  CallSummary::finish(run);
}

// The "From" line: on-line time, summary.
void completedEnding(Run& run) {
  run.screen.setColour(2, 0);
  SessionLines::onlineTime(run, run.stats.pollerOnlineMajor,
                           run.stats.pollerOnlineMinor, cells::kPollerOnline);
  CallSummary::finish(run);
}

bool isLostAfterConnect(const LineWords& line) {
  const std::string_view status = line.word(1);
  return status == "=" || status == "-" || status == "!" || status.empty() ||
         line.word(3) == "Calling" ||
         (line.word(3) == "Preparing" && line.word(4) == "outbound" &&
          line.word(5) == "mail");
}

}  // namespace

void IncomingCall::run(Run& run) {
  const LineWords& line = run.line();
  Statistics& stats = run.stats;
  TextScreen& screen = run.screen;

  // Ring phase: further "RING" and "DFRS:" lines are passed over.
  do {
    run.call.inCall = -1;
    run.identity.nextAkaSlot = 1;
    run.reader.next(run);
  } while (line.word(3) == "RING" || line.word(3) == "DFRS:");
  if (line.word(3) != "CONNECT") {
    const bool noCarrier = line.word(3) == "NO" && line.word(4) == "CARRIER";
    lostEnding(run, noCarrier ? kNoCarrier : std::string_view());
    return;
  }

  // Connection phase.
  stats.setSpeedClasses(line.word(4));
  takeConnectText(run.connectText, line);
  run.reader.next(run);
  if (line.chars(13, 27) == "Sending text in") run.reader.next(run);
  if (isLostAfterConnect(line)) {
    lostEnding(run, {});
    return;
  }
  if (line.word(3) == "Rejecting") {
    stats.rejects += 1;
    screen.setForeground(11);
    Statistics::writeCount(screen, cells::kRejects, stats.rejects, "####");
    return;
  }
  if (line.word(3) == "Incoming") {
    float& callers = stats.callers[stats.callerClass];
    callers += 1;
    ScreenCell cell{};
    if (Statistics::callersCell(stats.callerClass, cell)) {
      Statistics::writeCount(screen, cell, callers, "###");
    }
    stats.successfulConnects += 1;
    screen.setForeground(10);
    Statistics::writeCount(screen, cells::kSuccessfulConnects,
                           stats.successfulConnects, "####");
    return;
  }
  float& polls = stats.pollsIn[stats.pollClass];
  polls += 1;
  Statistics::writeCount(screen, Statistics::pollsInCell(stats.pollClass), polls,
                         "###");
  run.report.endLine();

  // Mail session, starting with the current line. Word 3 is looked at once
  // (SessionWord) and each handler is called for its own kind of line only,
  // in the order in which the handlers act on a line.
  for (;;) {
    SessionWord kind = SessionLines::sessionWord(line.word(3));
    if (SessionLines::interrupts(line, kind)) return interruptedEnding(run);
    if (kind == SessionWord::From) return completedEnding(run);
    if (SessionLines::errorSteps(run, line, kind, stats.pollerHandshakeFailures,
                                 cells::kPollerHandshakeFailures)) {
      return;  // handshake failure: no summary
    }
    if (!run.identity.identified && line.word(1) == "+" && SessionLines::pollerLine(run)) {
      return lostEnding(run, {});
    }
    // Transfers first: they are most of a session's lines.
    if (kind == SessionWord::Sent) {
      FileTransfer::account(run, Direction::Sent, CallSide::Incoming);
    } else if (kind == SessionWord::Rcvd) {
      FileTransfer::account(run, Direction::Received, CallSide::Incoming);
    } else if (kind == SessionWord::SysOp) {
      SessionLines::sysOpLine(run);
    } else if (kind == SessionWord::Aka) {
      SessionLines::akaLine(run);
    } else if (kind == SessionWord::Freq) {
      FileTransfer::writeRequestLine(run);
    }
    run.reader.next(run);
  }
}

}  // namespace talmor
