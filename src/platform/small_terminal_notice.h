// The notice that a terminal smaller than the 80x25 window shows on its
// last row, so that a cut-off window never looks hung: the size the window
// needs and the size the terminal has, and, while a key is awaited, that a
// key is awaited and which keys work there.
#pragma once

#include <string>

namespace talmor {

// What the run is waiting for while the notice is shown.
enum class AwaitedKey {
  None,   // nothing: the log is being read
  Any,    // any key goes on (the help's page wait)
  Pause,  // the error pause: any key goes on, P no more pauses, B no more
          // beeps, Esc stops
};

// True when a terminal of `columns` x `rows` cannot show the whole window.
bool needsSizeNotice(int columns, int rows);

// The notice for a terminal of `columns` x `rows`, at most `columns` long:
// the longest wording that fits, keys and sizes together where a shorter
// wording of both fits, else the keys alone; the shortest wording cut to
// `columns` when none fits. Empty when `columns` < 1.
std::string smallTerminalNotice(int columns, int rows, AwaitedKey awaited);

}  // namespace talmor
