// Placeholder until this module is built.
#include "log/live_window.h"
namespace talmor {
void LiveWindow::show(TextScreen&, std::string_view line) { older_ = previous_; previous_ = current_; current_.assign(line); }
void LiveWindow::paint(TextScreen&) {}
std::uint8_t LiveWindow::lineAttribute(std::string_view) { return 2; }
}
