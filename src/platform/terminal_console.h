// The terminal console: the TextScreen shown full-screen through ncursesw,
// keys read from the terminal without echo.
//
// The terminal is taken over at the first need (a refresh, a wait for a
// key), so a run that ends before drawing anything never switches screens.
// Refreshes are throttled to about 30 a second while the log is read and
// happen always before a wait; the keyboard is looked at every few
// milliseconds. A terminal smaller than 80x25 shows the top-left part of the
// window that fits above its last row, and on that row, in reverse video,
// the size the window needs and the one it has, and during a wait that a key
// is awaited and which keys work; a change of size redraws at once, also
// during a wait. finish() restores the terminal and prints the last state of
// the screen on its normal screen, then the notices.
#pragma once

#include <memory>

#include "platform/console.h"

namespace talmor {

class TextScreen;

// The terminal console on stdin and stdout, which must be terminals.
std::unique_ptr<Console> makeTerminalConsole(TextScreen& screen);

}  // namespace talmor
