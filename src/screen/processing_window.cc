// Placeholder until this module is built.
#include "screen/processing_window.h"
namespace talmor {
void ProcessingWindow::draw(TextScreen&, std::string_view) {}
}
