/*
 * Runs the program as a child process with a two-entry environment, its output captured in files,
 * and optional limits on file size and user. startBinary forks and returns the child's id at once;
 * that id must go to waitBinary, which reaps the child, and runBinary does both in turn. The child
 * exits with 126 when a step of its setup fails and with 127 when execve returns.
 */
#include "support/binary_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace talmor {

pid_t startBinary(const BinaryRun& run) {
  // Everything the child needs is made before the fork.
  const std::string out = run.outputStem + "stdout.txt";
  const std::string err = run.outputStem + "stderr.txt";
  std::vector<char*> argv{const_cast<char*>(TALMOR_BINARY)};
  for (const std::string& a : run.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string fd = "FD=" + run.fd;
  char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(fd.c_str()),
                  nullptr};
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Comes before the opens, so that a relative output stem lands in the run's directory.
  if (::chdir(run.directory.c_str()) != 0) ::_exit(126);
  const int in = ::open("/dev/null", O_RDONLY);
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(o, 1);
  ::dup2(e, 2);
  if (run.fileSizeLimit != RLIM_INFINITY) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = run.fileSizeLimit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (run.userId >= 0 && ::geteuid() == 0) {
    const auto id = static_cast<uid_t>(run.userId);
    // The groups go first: after setuid the process no longer has the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
  }
  ::execve(TALMOR_BINARY, argv.data(), envp);
  ::_exit(127);
}

int waitBinary(pid_t pid) {
  int raw = 0;
  for (int look = 0; ::waitpid(pid, &raw, WNOHANG) != pid; ++look) {
    if (look == 60000) ::kill(pid, SIGKILL);
    ::usleep(1000);
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

int runBinary(const BinaryRun& run) { return waitBinary(startBinary(run)); }

}  // namespace talmor
