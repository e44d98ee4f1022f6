#include "platform/terminal_type.h"

#include <unistd.h>

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace talmor {

bool terminalCanPlaceCursor(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  int error = 0;
  // With `error` given, an unknown type is reported here, not printed.
  if (setupterm(name, STDOUT_FILENO, &error) != OK) return false;
  char* place = tigetstr("cup");
  const bool placeable = place != nullptr && place != reinterpret_cast<char*>(-1) &&
                         tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  del_curterm(cur_term);
  return placeable;
}

}  // namespace talmor
