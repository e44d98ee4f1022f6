// Placeholder until this module is built.
#include "platform/clock.h"
namespace talmor {
std::string SystemClock::date() const { return "01-01-2000"; }
std::string SystemClock::time() const { return "00:00:00"; }
}
