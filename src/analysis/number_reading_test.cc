/*
 * Checks how the start of a text is read as a double, a single or a plain whole word, including
 * what happens at the ends of each range. Tables of texts drive most checks, and results are
 * compared exactly, without a tolerance. The last test ties the quick reading of whole words to
 * the general readers, which must give the same values.
 */
#include "analysis/number_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "failure/run_end.h"

namespace talmor {
namespace {

TEST(NumberReading, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"14400/ARQ/V32", 14400},
      {"   42,", 42},
      {"-17x", -17},
      {"+3", 3},
      {"1.5.7", 1.5},
      {".25", 0.25},
      {"-.5", -0.5},
      {"1E3", 1},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {" \t5", 0},  // only blanks are skipped
      {"123456789", 123456789},
      {"0.000", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readNumber(c.text), c.value) << c.text;
    // The expected single is the double rounded once: 123456789 becomes 123456792 in both.
    EXPECT_EQ(readSingle(c.text), static_cast<float>(c.value)) << c.text;
  }
}

TEST(NumberReading, ReadingBeyondTheSingleRangeOverflows) {
  const std::string huge = "1" + std::string(39, '0');  // 1e39
  EXPECT_EQ(readNumber(huge), 1e39);
  // 1e39 still fits a double but not a single; 400 nines fit neither. The sign makes no difference
  // to the overflow.
  for (const std::string& text : {huge, "-" + huge, std::string(400, '9')}) {
    try {
      readSingle(text);
      ADD_FAILURE() << text << " read without overflow";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, kCodeOverflow);
    }
  }
  EXPECT_EQ(readSingle("340000000000000000000000000000000000000"), 3.4e38f);
  // All digits before the point are zero, so an out-of-range result here means too small, and
  // gives 0 instead of a throw.
  EXPECT_EQ(readSingle("0." + std::string(400, '0') + "1"), 0.0f);
}

TEST(NumberReading, BeyondTheDoubleRangeReadsAsInfinityAndTinyAsZero) {
  const std::string huge(400, '9');
  EXPECT_EQ(readNumber(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumber("-" + huge), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(readNumber("0." + std::string(400, '0') + "1"), 0.0);
  // 309 digits alone are no overflow: 1e308 is below the largest double, about 1.8e308.
  EXPECT_EQ(readNumber("1" + std::string(308, '0')), 1e308);
}

TEST(NumberReading, PlainWholeWordsReadAsTheGeneralWayReadsThem) {
  struct Case {
    const char* word;
    bool plain;
    std::uint64_t value;
  } cases[] = {
      {"66315,", true, 66315},
      {"1828", true, 1828},
      {"0", true, 0},
      {"12a", true, 12},
      {"123456789012345", true, 123456789012345u},
      {"1234567890123456", false, 0},  // more than 15 digits
      {"-5", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5.5", false, 0},
      {"5.", false, 0},
      {"", false, 0},
      {"x1", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 7, so finding it afterwards shows that a refused word left the value alone.
    std::uint64_t value = 7;
    EXPECT_EQ(readPlainWhole(c.word, value), c.plain) << c.word;
    EXPECT_EQ(value, c.plain ? c.value : 7u) << c.word;
    if (!c.plain) continue;
    EXPECT_EQ(static_cast<double>(value), readNumber(c.word)) << c.word;
    EXPECT_EQ(static_cast<float>(static_cast<double>(value)), readSingle(c.word)) << c.word;
  }
}

}  // namespace
}  // namespace talmor
