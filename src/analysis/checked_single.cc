#include "analysis/checked_single.h"

#include <cmath>
#include <limits>

#include "failure/run_end.h"

namespace talmor {

float checkedSingle(double value) {
  if (!std::isfinite(value)) throw Failure{kCodeOverflow};
  const float single = static_cast<float>(value);
  if (!std::isfinite(single)) throw Failure{kCodeOverflow};
  return single;
}

}  // namespace talmor
