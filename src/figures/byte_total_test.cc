/*
 * Checks addBytes just below, at and just past the upper 64-bit limit.
 */
#include "figures/byte_total.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "failure/run_end.h"

namespace talmor {
namespace {

TEST(ByteTotal, AddsByteTotalsOrOverflows) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(addBytes(2147483647, 1), 2147483648LL);
  EXPECT_EQ(addBytes(kMax - 5, 5), kMax);
  try {
    addBytes(kMax - 5, 6);
    // Reached only if addBytes returns, since a throw leaves the try block first.
    ADD_FAILURE() << "no overflow";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, kCodeOverflow);
  }
}

}  // namespace
}  // namespace talmor
