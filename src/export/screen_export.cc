// Placeholder until this module is built.
#include "export/screen_export.h"
namespace talmor {
void ScreenExport::exportScreens(TextScreen&, TextOutput&, std::string_view, std::string_view, OpenFiles&) {}
}
