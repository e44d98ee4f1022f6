// Placeholder until this module is built.
#include "app/command_line.h"
#include "app/options.h"
namespace talmor {
void CommandLine::read(std::string_view, Options&, TextScreen&, Console&) {}
}
