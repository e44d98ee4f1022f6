#include "analysis/outgoing_call.h"

#include <string_view>

#include "analysis/call_summary.h"
#include "analysis/file_transfer.h"
#include "analysis/session_lines.h"
#include "app/run_context.h"
#include "screen/error_pause.h"

namespace talmor {
namespace {

void alert(Run& run) {
  ErrorPause::alert(run.screen, run.console, run.options.pauseFlag,
                    run.options.beepFlag);
}

void countPollingError(Run& run) {
  run.stats.pollingErrors += 1;
  run.screen.setColour(12, 0);
  Statistics::writeCount(run.screen, cells::kPollingErrors,
                         run.stats.pollingErrors, "####");
}

// The session was cut short by a line that starts something else.
void interruptedEnding(Run& run) {
  run.linePending = true;
  countPollingError(run);
  SessionLines::pollEndedAbnormally(run);
  alert(run);
  CallSummary::finish(run);
}

// The "To" line: on-line time, summary; the main loop looks at the line
// once more.
void completedEnding(Run& run) {
  run.screen.setColour(2, 0);
  SessionLines::onlineTime(run, run.stats.pollingOnlineMajor,
                           run.stats.pollingOnlineMinor, cells::kPollingOnline);
  CallSummary::finish(run);
  run.linePending = true;
}

// No "CONNECT" after the dialling lines: an "=" line tells why, anything
// else aborted the call. Either completes the polling line.
void withoutConnection(Run& run) {
  const LineWords& line = run.line();
  if (line.word(1) == "=") {
    countPollingError(run);
    run.report.writeLine(line.from(13));
    TextScreen& screen = run.screen;
    SessionLines::beginMessage(screen);
    screen.write(run.logClock.currentDate);
    screen.write(" ");
    screen.write(line.chars(1, 65));
    alert(run);
  } else {
    run.report.writeLine("Aborted");
  }
  run.linePending = true;
}

}  // namespace

void OutgoingCall::polledName(const LineWords& line, std::string& name) {
  name.clear();
  for (int n = 4; n <= LineWords::kMaxWords; ++n) {
    const std::string_view word = line.word(n);
    if (word.empty()) {
      const std::size_t drop = line.word(n - 1).size() + 2;
      name.resize(name.size() < drop ? 0 : name.size() - drop);
      return;
    }
    name.push_back(' ');
    name.append(word);
  }
}

void OutgoingCall::run(Run& run) {
  const LineWords& line = run.line();
  Statistics& stats = run.stats;
  TextOutput& report = run.report;

  // Start: the polling line, left open.
  run.call.inCall = -1;
  polledName(line, run.call.remoteName);
  report.endLine();
  report.write(line.chars(1, 10));
  report.write("  Polling:");
  report.write(run.call.remoteName);
  report.write(", ");
  run.identity.nextAkaSlot = 1;

  // Dialling: "RINGING" and "DFRS:" lines leave no trace.
  run.reader.next(run);
  while (line.word(3) == "RINGING" || line.word(3) == "DFRS:") run.reader.next(run);
  if (line.word(3) != "CONNECT") return withoutConnection(run);

  // Connection: the connection text completes the polling line.
  stats.setSpeedClasses(line.word(4));
  takeConnectText(run.connectText, line);
  run.reader.next(run);
  report.writeLine(trimmedConnectText(run.connectText));
  float& polls = stats.pollsOut[stats.pollClass];
  polls += 1;
  Statistics::writeCount(run.screen, Statistics::pollsOutCell(stats.pollClass),
                         polls, "###");

  // Mail session, starting with the line after the "CONNECT" line. Where it
  // differs from an incoming session: "To" ends it (total at 18, 64, and the
  // main loop sees the line again), handshake failures count in
  // pollingErrors, the first "+" line writes nothing and cannot make the
  // call lost, "FREQ:" lines are not looked at, incomplete files are file
  // errors, and an interruption is always "Poll ended abnormally".
  // Word 3 is looked at once (SessionWord) and each handler is called for
  // its own kind of line only, in the order in which the handlers act.
  for (;;) {
    SessionWord kind = SessionLines::sessionWord(line.word(3));
    if (SessionLines::interrupts(line, kind)) return interruptedEnding(run);
    if (kind == SessionWord::To) return completedEnding(run);
    if (SessionLines::errorSteps(run, line, kind, stats.pollingErrors,
                                 cells::kPollingErrors)) {
      return;  // handshake failure: no summary
    }
    if (!run.identity.identified && line.word(1) == "+") {
      // The first "+" line names the remote; the polling line already did.
      run.identity.identified = true;
      run.identity.findMainAddress(line);
    }
    // Transfers first: they are most of a session's lines.
    if (kind == SessionWord::Sent) {
      FileTransfer::account(run, Direction::Sent, CallSide::Outgoing);
    } else if (kind == SessionWord::Rcvd) {
      FileTransfer::account(run, Direction::Received, CallSide::Outgoing);
    } else if (kind == SessionWord::SysOp) {
      SessionLines::sysOpLine(run);
    } else if (kind == SessionWord::Aka) {
      SessionLines::akaLine(run);
    }
    run.reader.next(run);
  }
}

}  // namespace talmor
