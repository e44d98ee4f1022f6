// OutputLock: makes runs that write the same output wait for each other,
// so that the second starts only once the first has put its files in
// place. The lock is an advisory lock (flock) on a lock file beside the
// output, ".NAME.lock"; the output itself cannot carry it, since every run
// renames a new file onto its name. The holder removes the lock file
// before it lets the lock go, and a waiter that gets a lock file no longer
// at that name tries again, so a lock file left by a killed run only
// stands there until the next run: it never holds anyone up.
#pragma once

#include <functional>
#include <string>

namespace talmor {

class OutputLock {
 public:
  // How long a run waits for another run's lock unless told otherwise.
  static constexpr int kDefaultWaitSeconds = 600;

  OutputLock() = default;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  ~OutputLock() { release(); }

  // Waits until this run holds the lock for the output `name` in
  // `directory` (host paths), at most `waitSeconds` (0: one try); returns
  // true when held, false when another run still held it at the end of
  // the wait (nothing held then). `escape`, when given, is asked at every
  // look at the lock (some hundred times a second; a console's pollKey
  // keeps the display up to date there): true ends the wait. Throws
  // Aborted when a signal that ends the run comes during the wait or
  // `escape` says so, Failure with the code of the host error when the
  // lock file cannot be opened (a symbolic link there is not followed).
  // An existing lock file is only opened, never changed.
  [[nodiscard]] bool acquire(const std::string& directory, const std::string& name,
               const std::function<bool()>& escape = {}, int waitSeconds = kDefaultWaitSeconds);
  bool held() const { return fd_ >= 0; }
  // Whether the file at `path` (a host path, followed if a link) is the
  // lock file held; false when not held or nothing is there. Another
  // output written there would be removed with the lock.
  bool isLockFile(const std::string& path) const;
  // Removes the lock file and lets the lock go; nothing when not held.
  void release();

  // The lock file's name for an output name.
  static std::string lockName(const std::string& name);

 private:
  int directoryFd_ = -1;
  int fd_ = -1;
  std::string name_;
};

}  // namespace talmor
