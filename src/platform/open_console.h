// openConsole: the console the program runs with.
#pragma once

#include <memory>

#include "platform/console.h"

namespace talmor {

class TextScreen;

// The console for this process: the terminal console when stdin and stdout
// are terminals and the terminal can place the cursor, otherwise the batch
// console; on a terminal that cannot place the cursor (TERM=dumb, a type
// the terminal database does not know) the batch console also prints the
// final screen. Installs the signal handlers.
std::unique_ptr<Console> openConsole(TextScreen& screen);

}  // namespace talmor
