#include "analysis/outgoing_call.h"

#include <string_view>

#include "analysis/analysis_context.h"
#include "analysis/call_summary.h"
#include "analysis/file_transfer.h"
#include "analysis/session_lines.h"
#include "platform/text_output.h"
#include "screen/error_pause.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

void countPollingError(AnalysisContext& context) {
  context.figures.pollingError();
}

// The session was cut short by a line that starts something else.
void interruptedEnding(AnalysisContext& context) {
  context.reader.unread();
  countPollingError(context);
  SessionLines::pollEndedAbnormally(context);
  context.figures.alert();
  CallSummary::finish(context);
  context.sessions().endSession(true);
}

// The "To" line: on-line time, summary; the main loop looks at the line
// once more.
void completedEnding(AnalysisContext& context) {
  SessionLines::completedSession(context, CallSide::Outgoing);
  context.reader.unread();
}

// No "CONNECT" after the dialling lines: an "=" line tells why, anything
// else aborted the call. Either completes the polling line.
void withoutConnection(AnalysisContext& context) {
  const LineWords& line = context.line();
  if (line.word(1) == "=") {
    countPollingError(context);
    context.report.writeLine(line.from(13));
    context.figures.message({context.logClock.currentDate, " ", line.chars(1, 65)});
    context.figures.alert();
  } else {
    context.report.writeLine("Aborted");
  }
  context.reader.unread();
}


// Start: the polling line, left open; then the dialling, whose "RINGING"
// and "DFRS:" lines leave no trace. Returns false when no "CONNECT"
// follows.
bool dialling(AnalysisContext& context) {
  const LineWords& line = context.line();
  TextOutput& report = context.report;
  context.call.inCall = -1;
  OutgoingCall::polledName(line, context.call.remoteName);
  report.endLine();
  report.write(line.chars(1, 10));
  report.write("  Polling:");
  report.write(context.call.remoteName);
  report.write(", ");
  context.identity.nextAkaSlot = 1;

  context.reader.next();
  while (line.word(3) == "RINGING" || line.word(3) == "DFRS:") context.reader.next();
  if (line.word(3) == "CONNECT") return true;
  withoutConnection(context);
  return false;
}

// Connection: the connection text completes the polling line.
void connection(AnalysisContext& context) {
  const LineWords& line = context.line();
  context.figures.speedClasses(line.word(4));
  takeConnectText(context.connectText, line);
  context.reader.next();
  context.report.writeLine(trimmedConnectText(context.connectText));
  context.figures.poll(CallSide::Outgoing);
  context.sessions().beginSession(CallSide::Outgoing, context.logClock.currentDate,
                                  context.logClock.lastTimeStamp);
}

// Mail session, starting with the line after the "CONNECT" line. Where it
// differs from an incoming session: "To" ends it (on-line total of polling,
// and the main loop sees the line again), handshake failures count in
// pollingErrors, the first "+" line writes nothing and cannot make the
// call lost, "FREQ:" lines are not looked at, incomplete files are file
// errors, and an interruption is always "Poll ended abnormally".
// Word 3 is looked at once (SessionWord) and each handler is called for
// its own kind of line only, in the order in which the handlers act.
void mailSession(AnalysisContext& context) {
  const LineWords& line = context.line();
  for (;;) {
    SessionWord kind = SessionLines::sessionWord(line.word(3));
    if (SessionLines::interrupts(line, kind)) return interruptedEnding(context);
    if (kind == SessionWord::To) return completedEnding(context);
    if (SessionLines::errorSteps(context, line, kind, CallSide::Outgoing)) {
      context.sessions().endSession(true);
      return;  // handshake failure: no summary
    }
    if (!context.identity.identified && line.word(1) == "+") {
      // The first "+" line names the remote; the polling line already did.
      context.identity.identified = true;
      context.identity.findMainAddress(line);
      std::string_view name = context.call.remoteName;
      if (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      context.sessions().identify(context.identity.akaList[0], name);
    }
    SessionLines::sessionSteps(context, kind, CallSide::Outgoing);
    context.reader.next();
  }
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

void OutgoingCall::run(AnalysisContext& context) {
  if (!dialling(context)) return;
  connection(context);
  mailSession(context);
}

}  // namespace talmor
