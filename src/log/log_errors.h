// Error and note lines of the log: "!" and "?" lines outside calls, "%"
// lines anywhere (but "FREQ:" ones). Each is counted in otherErrors, copied
// into the report, shown on the status row 24 and followed by the alert.
#pragma once

namespace talmor {

struct Run;

struct LogErrors {
  // Runs for every line the reader returns. May throw Aborted (Esc at the
  // pause) or Failure (a report write).
  static void handle(Run& run);
};

}  // namespace talmor
