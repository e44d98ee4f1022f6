/*
 * Throws the overflow failure for checkedSingle(), whose inline check calls it.
 */
#include "analysis/checked_single.h"

#include "failure/run_end.h"

namespace talmor {

void singleOverflow() { throw Failure{kCodeOverflow}; }

}  // namespace talmor
