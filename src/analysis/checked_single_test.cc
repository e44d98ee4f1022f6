/*
 * Gives checkedSingle() values it must round and values it must refuse.
 */
#include "analysis/checked_single.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "failure/run_end.h"

namespace talmor {
namespace {

TEST(CheckedSingle, RoundsOnceAndRefusesWhatSinglePrecisionCannotHold) {
  EXPECT_EQ(checkedSingle(83.0), 83.0f);
  EXPECT_EQ(checkedSingle(1.0 / 3.0), static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(checkedSingle(-double(FLT_MAX)), -FLT_MAX);
  // Twice FLT_MAX is still finite as a double and becomes infinite only in the cast to float, so
  // it tests the check after the cast; infinity and NaN arrive not finite.
  for (double bad : {double(FLT_MAX) * 2, -double(FLT_MAX) * 2,
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    try {
      checkedSingle(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, kCodeOverflow);
    }
  }
}

}  // namespace
}  // namespace talmor
