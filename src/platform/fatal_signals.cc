#include "platform/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace talmor {
namespace {

// What restores the terminal. `armed` is set last and cleared first, so a
// handler that sees it set finds the rest complete.
struct Restore {
  std::atomic<bool> armed{false};
  int outputFd = -1;
  int modesFd = -1;
  char bytes[kMaxRestoreBytes] = {};
  std::size_t size = 0;
  termios modes{};
};

Restore restore;
struct sigaction previous[NSIG];
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

bool processorFault(int signal, const siginfo_t* info) {
  const bool faultKind =
      signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  return faultKind && info != nullptr && info->si_code > 0;
}

extern "C" void onFatalSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  restoreTerminalNow();
  ::sigaction(signal, &previous[signal], nullptr);
  // The signal stays blocked until the handler returns; it then takes its
  // course under the disposition put back. A fault of the processor comes
  // again by itself when its instruction runs again.
  if (!processorFault(signal, info)) ::raise(signal);
  errno = savedErrno;
}

void onTerminate() {
  restoreTerminalNow();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

// The signals whose default action ends the program, but for those that
// end a run (signals.h) and those that are ignored (SIGPIPE, SIGXFSZ).
constexpr int kFatalSignals[] = {
    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV, SIGUSR1, SIGUSR2,
    SIGALRM, SIGSTKFLT, SIGIO, SIGPWR, SIGSYS, SIGXCPU, SIGVTALRM, SIGPROF,
};

void install(int signal) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0) return;
  // A signal ignored from the start does not end the program: it stays so.
  if (current.sa_handler == SIG_IGN && (current.sa_flags & SA_SIGINFO) == 0) return;
  previous[signal] = current;
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // On the alternate signal stack where there is one (a stack overflow).
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void installFatalSignalHandlers() {
  if (installed) return;
  installed = true;
  for (const int signal : kFatalSignals) install(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal);
  previousTerminate = std::set_terminate(onTerminate);
}

void setTerminalRestore(int outputFd, int modesFd, std::string_view sequence,
                        const termios& modes) {
  restore.armed.store(false);
  restore.outputFd = outputFd;
  restore.modesFd = modesFd;
  restore.size = sequence.size() < kMaxRestoreBytes ? sequence.size() : kMaxRestoreBytes;
  std::memcpy(restore.bytes, sequence.data(), restore.size);
  restore.modes = modes;
  restore.armed.store(true);
}

void clearTerminalRestore() { restore.armed.store(false); }

void restoreTerminalNow() {
  if (!restore.armed.exchange(false)) return;
  std::size_t written = 0;
  while (written < restore.size) {
    const ssize_t n = ::write(restore.outputFd, restore.bytes + written, restore.size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::tcsetattr(restore.modesFd, TCSANOW, &restore.modes);
}

}  // namespace talmor
