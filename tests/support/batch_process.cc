/*
 * Forks a child that sets up its directory, streams and environment before becoming the binary,
 * while the parent keeps its pid. The other methods follow that pid by signals, waitpid and /proc;
 * wait() reaps it and thereby relieves the destructor of doing so.
 */
#include "support/batch_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace talmor {

BatchProcess::BatchProcess(const std::string& directory, const BatchCall& call) {
  pid_ = ::fork();
  if (pid_ != 0) return;
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(call.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(call.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (call.fd) {
    ::setenv("FD", call.fd->c_str(), 1);
  } else {
    ::unsetenv("FD");
  }
  std::vector<char*> argv{const_cast<char*>(TALMOR_BINARY)};
  for (const std::string& a : call.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(TALMOR_BINARY, argv.data());
  ::_exit(127);
}

BatchProcess::~BatchProcess() {
  // A reaped pid may belong to another process by now, and kill(-1) after a failed fork would
  // signal every process it may.
  if (!collected_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void BatchProcess::signal(int number) const { ::kill(pid_, number); }

int BatchProcess::wait(int limitMs) {
  int raw = 0;
  for (int look = 0; ::waitpid(pid_, &raw, WNOHANG) != pid_; ++look) {
    // Equality sends the kill once; the loop then goes on until the child is reaped.
    if (look == limitMs) ::kill(pid_, SIGKILL);
    ::usleep(1000);
  }
  collected_ = true;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

bool BatchProcess::running() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && in >> field;) ++i;
  // The third field is the state; an ended child stays Z until reaped.
  return in && field != "Z";
}

bool BatchProcess::waitUntilPolling(int pipe, int limitMs) const {
  for (int look = 0; look < limitMs; ++look) {
    if (!running()) return false;
    int unread = 0;
    if (pipe >= 0) ::ioctl(pipe, FIONREAD, &unread);
    std::ifstream in("/proc/" + std::to_string(pid_) + "/wchan");
    std::string sleepingIn;
    in >> sleepingIn;
    // The pipe is checked before the sleep: the other way round, a poll seen before the bytes were
    // taken could count.
    if (unread == 0 && sleepingIn.find("poll") != std::string::npos) return true;
    ::usleep(1000);
  }
  return false;
}

}  // namespace talmor
