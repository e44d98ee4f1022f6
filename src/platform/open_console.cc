/*
 * Installs the signal handlers before choosing a console, so they are in place whichever one is
 * returned.
 */
#include "platform/open_console.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/signals.h"
#include "platform/terminal_console.h"
#include "platform/terminal_type.h"

namespace talmor {

std::unique_ptr<Console> openConsole(TextScreen& screen) {
  installSignalHandlers();
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return makeBatchConsole();
  // With TERM unset, getenv passes a null pointer to this check.
  if (terminalCanPlaceCursor(std::getenv("TERM"))) return makeTerminalConsole(screen);
  return std::make_unique<BatchConsole>(stdout, stderr, &screen);
}

}  // namespace talmor
