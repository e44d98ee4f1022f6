// LockWait: how long a run waits for another run on the same outputs
// (--wait=SECONDS, 10 minutes without it), and the end of a run that
// waited that long in vain.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

struct Run;

struct LockWait {
  // The seconds of a --wait= value: digits only, at most 999999999 (0
  // tries once); -1 for anything else.
  static int parseSeconds(std::string_view text);
  // Sets Options::waitSeconds from the --wait= value when one was given;
  // refuses a value that is no number of seconds with one line
  // (ProgramEnd, the rejected status).
  static void take(Run& run);
  // Ends the run whose wait for the lock file at `lockPath` ran out: one
  // line that says so, then ProgramEnd with the lock-busy status. The
  // caller has changed nothing.
  [[noreturn]] static void giveUp(Run& run, const std::string& lockPath);
};

// For the places that wait for a lock: LockWait::giveUp.
[[noreturn]] inline void endLockWait(Run& run, const std::string& lockPath) {
  LockWait::giveUp(run, lockPath);
}

}  // namespace talmor
