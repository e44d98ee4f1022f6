/*
 * Turns the --wait= text into Options::waitSeconds and words the end of a run that finds the lock
 * still held. take() relies on waitGiven and waitText being filled already, as LongOptions::take
 * does, and giveUp() reads the seconds back for its message. Bad text and a vain wait both end in
 * a thrown ProgramEnd.
 */
#include "app/lock_wait.h"

#include "app/run_context.h"
#include "failure/run_end.h"

namespace talmor {

int LockWait::parseSeconds(std::string_view text) {
  // Nine digits at most keep the sum below within a 32-bit int; "0600" gives 600.
  if (text.empty() || text.size() > 9) return -1;
  int seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

void LockWait::take(Run& run) {
  if (!run.options.waitGiven) return;
  const int seconds = parseSeconds(run.options.waitText);
  if (seconds < 0) {
    const std::string line = "Talmor: --wait=" + run.options.waitText +
                             ": give the most seconds to wait for another run (0: try once)";
    run.screen.write(line);
    run.screen.lineEnd();
    run.console.messageLine(line, MessageStream::Err);
    throw ProgramEnd{kStatusRejected};
  }
  run.options.waitSeconds = seconds;
}

void LockWait::giveUp(Run& run, const std::string& lockPath) {
  const int seconds = run.options.waitSeconds;
  const std::string waited =
      seconds == 0 ? "" : " after " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  run.console.notice("Talmor: another run still holds " + lockPath + waited +
                     "; nothing was changed (--wait=SECONDS to wait longer)");
  throw ProgramEnd{kStatusLockBusy};
}

}  // namespace talmor
