#include "analysis/line_steps.h"

#include "analysis/log_errors.h"

namespace talmor {

void LineSteps::errorOrNoteLine() { LogErrors::handle(context_); }

template class LogReader<LineSteps>;

}  // namespace talmor
