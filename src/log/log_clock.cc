// Placeholder until this module is built.
#include "log/log_clock.h"
namespace talmor {
void daySeparatorStep(Run&) {}
void timeStampStep(Run&) {}
void tossTiming(Run&) {}
}
