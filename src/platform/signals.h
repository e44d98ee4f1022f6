// The signals that end a run (SIGINT, SIGTERM, SIGHUP) and the terminal's
// change of size (SIGWINCH).
//
// A handler only notes that its signal came; the consoles look at the notes
// (pollKey and waitKey then answer Esc, the terminal console redraws after a
// change of size). The handlers are installed without SA_RESTART, so a
// wait for a key is interrupted by them. The notes are the only state of
// the program outside the run: a signal handler has nowhere else to put
// them.
#pragma once

#include <signal.h>

#include <csignal>
#include <string_view>

namespace talmor {

// Installs the handlers (once; later calls do nothing; a stop signal that
// the program was started with ignored, as under nohup, stays ignored) and
// ignores SIGPIPE
// and SIGXFSZ, so that such failed writes end the run through the failure
// handler; also those of every other signal that ends the program (see
// fatal_signals.h).
void installSignalHandlers();

// The note of the stop signals, set by their handler: 0 until one comes,
// then the number of the first that came.
extern volatile std::sig_atomic_t stopSignalNote;

// True once SIGINT, SIGTERM or SIGHUP has arrived. Inline: it is asked for
// every log line.
inline bool stopRequested() { return stopSignalNote != 0; }

// The name of the stop signal that came ("SIGTERM", "SIGINT" or "SIGHUP");
// empty while none has.
std::string_view stopSignalName();

// True when the terminal changed its size since the last call.
bool takeResize();

// Holds the handled signals back while it lives, so that a wait can look
// at the notes and then wait without losing a signal that comes in
// between: waitMask() is the mask to wait with (ppoll), which lets them in.
class BlockedSignals {
 public:
  BlockedSignals();
  ~BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  const sigset_t* waitMask() const { return &previous_; }

 private:
  sigset_t previous_;
};

}  // namespace talmor
