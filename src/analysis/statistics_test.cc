/*
 * Checks how a CONNECT line's speed word sets the poll and caller classes, including speeds at a
 * threshold, missing or negative ones.
 */
#include "analysis/statistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace talmor {
namespace {

TEST(Statistics, SpeedClasses) {
  struct Case {
    const char* word;
    // Matters where the word gives no caller class: "299" starting from 9 must leave 9.
    int callerBefore;
    int pollClass;
    int callerClass;
  } cases[] = {
      {"14400/ARQ/V32/LAPM/V42BIS", 0, 6, 8},
      {"2400", 0, 1, 3},
      {"300", 0, 1, 1},
      {"4799", 0, 1, 3},
      {"4800", 0, 2, 4},
      {"9600", 0, 4, 6},
      {"12000", 0, 5, 7},
      {"28800/ARQ/V34", 0, 12, 14},
      {"33600", 0, 14, 16},
      {"57600", 0, 14, 16},
      {"115200", 0, 14, 16},
      {"100000", 0, 14, 16},  // read as 10000 with width 5, whole with width 6
      {"", 5, 1, 5},
      {"ARQ", 5, 1, 5},
      {"299", 9, 1, 9},
      {"", 0, 1, 0},
      {"-1", 7, 1, 7},  // a negative speed counts as 0
      {"-33600", 0, 1, 0},
  };
  for (const Case& c : cases) {
    Statistics stats;
    // No row expects 9, so a poll class left unset is caught.
    stats.pollClass = 9;
    stats.callerClass = c.callerBefore;
    stats.setSpeedClasses(c.word);
    EXPECT_EQ(stats.pollClass, c.pollClass) << c.word;
    EXPECT_EQ(stats.callerClass, c.callerClass) << c.word;
  }
}

}  // namespace
}  // namespace talmor
