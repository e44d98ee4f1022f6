// BinaryRun: the talmor binary started as a user would start it, in batch
// mode, for the tests that look at what a whole process leaves behind.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace talmor {

struct BinaryRun {
  std::string directory;               // working directory of the process
  std::string fd;                      // the FD value
  std::vector<std::string> arguments;  // as typed (the program upper-cases)
  // Standard output and error go to <stem>stdout.txt and <stem>stderr.txt
  // in the directory.
  std::string outputStem;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE of the process
  // When this process runs as root: the user (and group) the process runs
  // as, so that file permissions count; -1 for this process's own.
  int userId = -1;
};

// Starts the process (standard input /dev/null); returns its id.
pid_t startBinary(const BinaryRun& run);
// The exit status, or -signal when a signal ended the process. A process
// that has not ended after a minute is killed (-SIGKILL), so that a hang
// fails the test instead of stopping the suite.
int waitBinary(pid_t pid);
int runBinary(const BinaryRun& run);

}  // namespace talmor
