/*
 * Holds the one compiled copy of LogReader<LineSteps>, which line_steps.h declares extern.
 */
#include "analysis/line_steps.h"

namespace talmor {

template class LogReader<LineSteps>;

}  // namespace talmor
