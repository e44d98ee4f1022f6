// Error and note lines of the log: "!" and "?" lines outside calls, "%"
// lines anywhere (but "FREQ:" ones). Each is counted in otherErrors, copied
// into the report, shown as the window's message and followed by the alert.
#pragma once

namespace talmor {

struct AnalysisContext;

struct LogErrors {
  // Runs for the lines of the mailer's own sections as they are read
  // (LineSteps), the current line of the context's reader. An error line (word 1 "!" or
  // "?", not inside a call) gets an empty line and an "ERROR:" line in the
  // report; a note line ("%", word 3 not "FREQ:", in or out of a call) a
  // "Note:" line. Both raise otherErrors (shown in the error ink),
  // show the date and the line as the message and alert (bell, pause),
  // leaving the error ink, or the pause's colour after a pause. May throw Aborted (Esc at the pause) or
  // Failure (a report write).
  static void handle(AnalysisContext& context);
};

}  // namespace talmor
