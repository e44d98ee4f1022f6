// Error and note lines of the log: "!" and "?" lines outside calls, "%"
// lines anywhere (but "FREQ:" ones). Each is counted in otherErrors, copied
// into the report, shown as the window's message and followed by the alert.
#pragma once

namespace talmor {

class FigureOps;
class LineWords;
class TextOutput;
struct CallState;
struct LogClock;

class LogErrors {
 public:
  // What the error and note lines change and look at; all must outlive
  // this.
  LogErrors(TextOutput& report, FigureOps& figures, const CallState& call, const LogClock& clock)
      : report_(report), figures_(figures), call_(call), clock_(clock) {}

  // For a line of the mailer's own sections as it is read (LineSteps). An
  // error line (word 1 "!" or "?", not inside a call) gets an empty line
  // and an "ERROR:" line in the report; a note line ("%", word 3 not
  // "FREQ:", in or out of a call) a "Note:" line. Both raise otherErrors
  // (shown in the error ink), show the date and the line as the message
  // and alert (bell, pause), leaving the error ink, or the pause's colour
  // after a pause. Other lines are left alone. May throw Aborted (Esc at
  // the pause) or Failure (a report write).
  void handle(const LineWords& line);

 private:
  // Counter cell, message and alert, shared by error and note lines.
  void showAndAlert(const LineWords& line);

  TextOutput& report_;
  FigureOps& figures_;
  const CallState& call_;
  const LogClock& clock_;
};

}  // namespace talmor
