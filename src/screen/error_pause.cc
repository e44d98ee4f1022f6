// Placeholder until this module is built.
#include "screen/error_pause.h"
namespace talmor {
void ErrorPause::alert(TextScreen&, Console&, int&, int&) {}
void ErrorPause::wait(TextScreen&, Console&, int&, int&) {}
}
