// Whether a terminal type can show the window: the terminal database must
// know it and it must be able to place the cursor anywhere. A terminal that
// cannot (TERM=dumb, a printing terminal, a type not in the database) is run
// as in batch mode.
#pragma once

namespace talmor {

// True when the terminal type `name` (the value of TERM) is known and has
// cursor addressing. nullptr or an empty name: false. Reads the terminal
// database; changes nothing that lasts.
bool terminalCanPlaceCursor(const char* name);

}  // namespace talmor
