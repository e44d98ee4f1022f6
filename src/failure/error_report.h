// ErrorReport: the single place for fatal failures. Shows the message
// chosen by the failure code and, for unexpected codes, writes TALMOR.ERR
// into the mailer directory. The values shown are those of the run at the
// moment of the failure.
#pragma once

namespace talmor {

struct Run;

struct ErrorReport {
  // Restores the saved colours, clears the screen, shows the message, writes
  // TALMOR.ERR for unexpected codes and closes the log and the report.
  // Returns so that the driver can end the run with status 1.
  static void handle(Run& run, int code);
};

}  // namespace talmor
