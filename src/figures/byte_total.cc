/*
 * Adds two signed 64-bit figures with a checked builtin, throwing where they would wrap.
 */
#include "figures/byte_total.h"

#include "failure/run_end.h"

namespace talmor {

std::int64_t addBytes(std::int64_t total, std::int64_t amount) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(total, amount, &sum)) throw Failure{kCodeOverflow};
  return sum;
}

}  // namespace talmor
