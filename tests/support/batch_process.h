// BatchProcess: the program's binary run in batch mode in a directory, for
// tests of what the whole process does (its exit status, its standard
// output and error, the signals it gets).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace talmor {

struct BatchCall {
  std::vector<std::string> arguments;
  // The value of FD; nullopt leaves FD out of the environment.
  std::optional<std::string> fd;
  // Where standard output and error go, relative to the directory (or
  // absolute, such as /dev/full). Standard input is /dev/null.
  std::string out = "stdout.txt";
  std::string err = "stderr.txt";
};

class BatchProcess {
 public:
  // Starts the binary in `directory` (its working directory), with the
  // test's environment and FD as the call says.
  BatchProcess(const std::string& directory, const BatchCall& call);
  ~BatchProcess();
  BatchProcess(const BatchProcess&) = delete;
  BatchProcess& operator=(const BatchProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Sends a signal to the process.
  void signal(int number) const;
  // Waits until the process ends, at most `limitMs` milliseconds, after
  // which it is killed. Returns the exit status, or minus the signal that
  // ended it (-SIGKILL when it had to be killed).
  int wait(int limitMs = 60000);
  // True while the process has not ended.
  bool running() const;
  // Waits until the process sleeps in a wait for input (a poll) and, when a
  // file descriptor is given, has taken every byte written to that pipe.
  // False when it ended or did not come to such a wait within `limitMs`.
  bool waitUntilPolling(int pipe = -1, int limitMs = 60000) const;

 private:
  pid_t pid_ = -1;
  bool collected_ = false;
};

}  // namespace talmor
