// Error and note lines of the log: "!" and "?" lines outside calls, "%"
// lines anywhere (but "FREQ:" ones). Each is counted in otherErrors, copied
// into the report, shown on the status row 24 and followed by the alert.
#pragma once

namespace talmor {

struct Run;

struct LogErrors {
  // Runs for every line the reader returns. An error line (word 1 "!" or
  // "?", not inside a call) gets an empty line and an "ERROR:" line in the
  // report; a note line ("%", word 3 not "FREQ:", in or out of a call) a
  // "Note:" line. Both raise otherErrors (21,75, "###" in 12 on 0), show
  // the date and the line on row 24 and alert (bell, pause). Leaves 12 on 0,
  // or 7 on 0 after a pause. May throw Aborted (Esc at the pause) or
  // Failure (a report write).
  static void handle(Run& run);
};

}  // namespace talmor
