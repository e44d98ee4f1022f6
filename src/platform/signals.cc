#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

#include "platform/fatal_signals.h"

namespace talmor {

volatile std::sig_atomic_t stopSignalNote = 0;

namespace {

volatile std::sig_atomic_t resized = 0;
bool installed = false;

extern "C" void onStopSignal(int signal) {
  if (stopSignalNote == 0) stopSignalNote = signal;
}
extern "C" void onResize(int) { resized = 1; }

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns EINTR
  sigaction(signal, &action, nullptr);
}

// A stop signal that was ignored when the program started stays ignored:
// `nohup talmor` must outlive the hangup, and a run started in the
// background of a shell script must not be stopped by the Ctrl-C meant for
// the foreground.
void installStop(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  install(signal, onStopSignal);
}

}  // namespace

void installSignalHandlers() {
  if (installed) return;
  installed = true;
  installStop(SIGINT);
  installStop(SIGTERM);
  installStop(SIGHUP);
  install(SIGWINCH, onResize);
  // A report or screen file that is a pipe whose reader has gone: the
  // write fails (EPIPE) and the failure handler ends the run, instead of
  // the signal killing the program with the terminal left as it was.
  std::signal(SIGPIPE, SIG_IGN);
  // The same for an output that reaches the file-size limit (EFBIG).
  std::signal(SIGXFSZ, SIG_IGN);
  // Every other ending by a signal, and std::terminate, restore the
  // terminal first.
  installFatalSignalHandlers();
}

BlockedSignals::BlockedSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&handled, signal);
  sigprocmask(SIG_BLOCK, &handled, &previous_);
}

BlockedSignals::~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

std::string_view stopSignalName() {
  switch (stopSignalNote) {
    case 0:
      return {};
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

bool takeResize() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

}  // namespace talmor
