// The endings that the program does not choose: a signal whose default
// action ends the program (SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV, SIGABRT, the
// real-time signals, ...), and std::terminate. Each puts the terminal back
// as the shell had it before the program ends, so that no such ending
// leaves the alternate screen on, the cursor hidden or the keys unechoed.
//
// The terminal console registers what restores the terminal when it takes
// the terminal over (the bytes that leave its full-screen mode, and the
// terminal modes it found) and withdraws it once it has given the terminal
// back. A handler writes those bytes and sets those modes, which is all it
// does (write and tcsetattr may be called in a signal handler), then lets
// the signal end the program as it would have: the disposition in force
// before is put back (the default action, with its core dump for a crash)
// and the signal is raised again; a fault of the program itself (a
// SIGSEGV, SIGBUS, SIGFPE or SIGILL from the processor) happens again when
// the handler returns. std::terminate restores the terminal and then calls
// the terminate handler that was in force before (which says what was
// thrown and aborts).
//
// The stop signals (SIGINT, SIGTERM, SIGHUP, see signals.h), SIGPIPE and
// SIGXFSZ (ignored) are not handled here, nor a signal that is ignored when
// the program starts: it does not end the program. What a handler needs
// lies outside the run, as the stop signals' notes do: a signal handler has
// nowhere else to find it.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace talmor {

// Installs the handlers and the terminate handler (once; later calls do
// nothing).
void installFatalSignalHandlers();

// At most this many bytes of a restoring sequence are kept.
inline constexpr std::size_t kMaxRestoreBytes = 256;

// From now on an ending restores the terminal: `sequence` (cut to
// kMaxRestoreBytes) written to `outputFd`, then `modes` set on `modesFd`.
void setTerminalRestore(int outputFd, int modesFd, std::string_view sequence,
                        const termios& modes);
// From now on an ending leaves the terminal alone.
void clearTerminalRestore();
// Restores the terminal as an ending would, once: the registration is
// withdrawn. Only calls that may be made in a signal handler.
void restoreTerminalNow();

}  // namespace talmor
