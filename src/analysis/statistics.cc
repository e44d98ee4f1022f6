// Placeholder until this module is built.
#include "analysis/statistics.h"
namespace talmor {
void Statistics::setSpeedClasses(std::string_view) {}
}
