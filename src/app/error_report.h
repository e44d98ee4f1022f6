// ErrorReport: the single place for fatal failures. Shows the message
// chosen by the failure code and, for unexpected codes, writes TALMOR.ERR
// into the mailer directory. The values shown are those of the run at the
// moment of the failure (empty when not yet set); the current log line
// shows as its first 1,000 characters, followed by "..." when it is longer.
#pragma once

#include <string>
#include <vector>

namespace talmor {

struct Run;

enum class FailureKind { InvalidName, DiskNotReady, NotFound, Unexpected };

struct ErrorReport {
  // Restores the saved colours, clears the screen, shows the message (each
  // line also handed to the console as an error message line), writes
  // TALMOR.ERR for unexpected codes and closes the log and the report.
  // Never throws: when TALMOR.ERR cannot be written, the console gets the
  // notice "Talmor: cannot write PATH: REASON" and the run ends as before.
  // The report is put in place when it holds the whole run
  // (run.reportComplete); otherwise the new, unfinished
  // one is dropped, the previous one stays, and the console gets the
  // notice "Talmor: the previous report PATH was kept" (or "Talmor: no
  // report was written to PATH" when there was none). A report that an
  // incremental run changes in place is put back as it was, with the same
  // notice. Returns so that the
  // driver can end the run with status 1.
  static void handle(Run& run, int code);

  // 64 and 75 invalid name, 71 disk not ready, 53 and 76 not found, every
  // other code unexpected.
  static FailureKind kindOf(int code);
};

}  // namespace talmor
