#include "screen/number_format.h"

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

TEST(NumberFormat, Pictures) {
  struct Case {
    double value;
    const char* picture;
    const char* text;
  } cases[] = {
      {0, "###", "  0"},
      {7, "###", "  7"},
      {999, "###", "999"},
      {1000, "###", "%1000"},
      {2.5, "###", "  3"},      // half away from zero
      {-2.5, "###", " -3"},
      {3.5, "####", "   4"},
      {-12, "###", "-12"},
      {-123, "###", "%-123"},   // the sign needs a position too
      {9999.6, "####", "%10000"},
      {9.765625, "##.#", " 9.8"},
      {0.5, "##.#", " 0.5"},    // "0" before the point
      {0.04, "##.#", " 0.0"},
      {-0.04, "##.#", " 0.0"},  // rounds to zero: no sign
      {0.25, "##.#", " 0.3"},
      {99.96, "##.#", "%100.0"},
      {12.34, "###.##", " 12.34"},
      {0.125, "###.##", "  0.13"},
      {1234.5, "######", "  1235"},
      {100, "###", "100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictureText(c.value, c.picture), c.text)
        << c.value << " in " << c.picture;
  }
}

// A picture by the rules in extended precision and printf: the value times
// 10^decimals rounded half away from zero, then sign, digits, point.
std::string referencePicture(double value, const std::string& picture) {
  const std::size_t point = picture.find('.');
  const int decimals =
      point == std::string::npos ? 0 : static_cast<int>(picture.size() - point - 1);
  long double scaled = std::fabs(static_cast<long double>(value));
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  long double whole = std::floor(scaled);
  if (scaled - whole >= 0.5L) whole += 1;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0Lf", whole);
  std::string digits = buffer;
  if (decimals > 0) {
    if (digits.size() <= static_cast<std::size_t>(decimals)) {
      digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  }
  if (value < 0 && whole != 0) digits.insert(0, "-");
  if (digits.size() > picture.size()) return "%" + digits;
  return std::string(picture.size() - digits.size(), ' ') + digits;
}

TEST(NumberFormat, PicturesRoundExactly) {
  // Halves, values next to them and every size of value, in every picture.
  std::mt19937_64 random(3);
  const char* pictures[] = {"##", "###", "####", "##.#", "###.##", "######", "#######"};
  for (int i = 0; i < 100000; ++i) {
    double value = 0;
    switch (i % 4) {
      case 0:
        value = static_cast<double>(random() % 2000000) / 1000.0;
        break;
      case 1:
        value = std::ldexp(static_cast<double>(random() % 100000) + 0.5,
                           -static_cast<int>(random() % 12));
        break;
      case 2:
        value = std::nextafter(static_cast<double>(random() % 100000) / 200.0,
                               random() % 2 ? 1e300 : -1e300);
        break;
      default:
        value = std::ldexp(static_cast<double>(random() >> 11),
                           static_cast<int>(random() % 160) - 100);
        break;
    }
    if (random() % 2) value = -value;
    const char* picture = pictures[random() % std::size(pictures)];
    ASSERT_EQ(pictureText(value, picture), referencePicture(value, picture))
        << value << " in " << picture;
  }
}

// A joined number by the rules through printf: whole values in full, others
// with `significant` digits, no exponent and no trailing zeros.
std::string referenceJoined(double value, int significant) {
  char buffer[400];
  std::string digits;
  if (value == std::trunc(value)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
    digits = buffer;
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, std::fabs(value));
    std::string mantissa;
    const char* c = buffer;
    for (; *c != 'e'; ++c) {
      if (*c != '.') mantissa.push_back(*c);
    }
    const int exponent = std::atoi(c + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    if (exponent < 0) {
      digits = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    } else if (static_cast<std::size_t>(exponent) + 1 >= mantissa.size()) {
      digits = mantissa + std::string(exponent + 1 - mantissa.size(), '0');
    } else {
      digits = mantissa.substr(0, exponent + 1) + "." + mantissa.substr(exponent + 1);
    }
  }
  return (value < 0 && digits != "0" ? "-" : " ") + digits;
}

TEST(NumberFormat, JoinedNumbersRoundLikePrintf) {
  // Ties at the last digit kept, values on both sides of powers of ten.
  std::mt19937_64 random(5);
  for (int i = 0; i < 50000; ++i) {
    double value = 0;
    switch (i % 4) {
      case 0:
        value = std::ldexp(static_cast<double>(random() % 100000000),
                           -static_cast<int>(random() % 30));
        break;
      case 1:
        value = static_cast<double>(1000000000000000ULL + random() % 3000000000000000ULL) + 0.5;
        break;
      case 2:
        value = std::pow(10.0, static_cast<double>(random() % 20) - 8) *
                (1 + static_cast<double>(random() % 3) * 1e-7);
        break;
      default:
        value = std::ldexp(static_cast<double>(random() >> 11),
                           static_cast<int>(random() % 120) - 90);
        break;
    }
    if (random() % 3 == 0) value = -value;
    ASSERT_EQ(joinedNumber(value), referenceJoined(value, 16)) << value;
    const auto single = static_cast<float>(value);
    ASSERT_EQ(joinedNumber(single), referenceJoined(single, 7)) << single;
  }
}

TEST(NumberFormat, JoinedKilobytesAndRatesRoundLikePrintf) {
  // Byte totals in kilobytes (written in full up to 16 digits, rounded
  // beyond), rates of every size, and values that round up to a power of
  // ten.
  std::mt19937_64 random(11);
  for (int i = 0; i < 50000; ++i) {
    const auto bytes = static_cast<std::int64_t>(random() >> (random() % 64));
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    ASSERT_EQ(joinedNumber(kilobytes), referenceJoined(kilobytes, 16)) << bytes;
    const auto rate = static_cast<float>(std::ldexp(static_cast<double>(random() % 16777216),
                                                    -static_cast<int>(random() % 40)));
    ASSERT_EQ(joinedNumber(rate), referenceJoined(rate, 7)) << rate;
  }
  EXPECT_EQ(joinedNumber(9999999.5f), " 10000000");  // a tie, to even
  EXPECT_EQ(joinedNumber(1023.9999999999999), " 1024");
  EXPECT_EQ(joinedNumber(120563.2705078125), " 120563.2705078125");  // 16 digits in full
  EXPECT_EQ(joinedNumber(1205630.2705078125), " 1205630.270507812");  // the tie to even
}

TEST(NumberFormat, PlainAndJoinedNumbers) {
  struct Case {
    double value;
    bool single;
    const char* joined;
  } cases[] = {
      {0, true, " 0"},
      {5, true, " 5"},
      {-5, true, "-5"},
      {1234, true, " 1234"},
      {16777216, true, " 16777216"},
      {2.5, true, " 2.5"},
      {0.5, true, " 0.5"},
      {-0.25, true, "-0.25"},
      {1234.567, true, " 1234.567"},
      {3.14159265358979, true, " 3.141593"},
      {0.000012345, true, " 0.000012345"},  // never an exponent
      {1e12, true, " 999999995904"},         // the single value, whole
      {1e20, false, " 100000000000000000000"},
      {1.0 / 3.0, false, " 0.3333333333333333"},
      {10.25, false, " 10.25"},
      {-0.0, false, " 0"},
  };
  for (const Case& c : cases) {
    const std::string joined = c.single ? joinedNumber(static_cast<float>(c.value))
                                        : joinedNumber(c.value);
    const std::string plain = c.single ? plainNumber(static_cast<float>(c.value))
                                       : plainNumber(c.value);
    EXPECT_EQ(joined, c.joined) << c.value;
    EXPECT_EQ(plain, std::string(c.joined) + " ") << c.value;
  }
  EXPECT_EQ(joinedInteger(1234), " 1234");
  EXPECT_EQ(joinedInteger(-7), "-7");
  EXPECT_EQ(joinedInteger(std::numeric_limits<std::int64_t>::min()),
            "-9223372036854775808");
}

TEST(NumberFormat, RoundingHalfToEven) {
  struct Case {
    double value;
    std::int64_t rounded;
  } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3},
      {9999.5, 10000}, {10238976.0 / 1024.0, 9999},
      // Either side of 2^52, from where a double has no binary places.
      {4503599627370494.5, 4503599627370494}, {4503599627370495.5, 4503599627370496},
      {-4503599627370495.5, -4503599627370496}, {4503599627370497.0, 4503599627370497},
      {9.2e18, 9200000000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;

  for (double value : {9.3e18, -9.3e18, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(roundHalfEven(value), Failure) << value;
  }
}

TEST(NumberFormat, KilobytesRoundHalfToEvenBothWays) {
  // Rounded the same way up to 2^53 bytes and at the top of the range.
  const struct {
    std::int64_t bytes;
    std::int64_t kilobytes;
  } same[] = {{0, 0},       {511, 0},     {512, 0},       {513, 1},
              {1536, 2},    {2560, 2},    {2561, 3},      {10238976, 9999},
              {-1536, -2},  {-513, -1},   {INT64_C(9223372036854775807), INT64_C(9007199254740992)}};
  for (const auto& c : same) {
    EXPECT_EQ(kilobytesOf(c.bytes, KilobyteRounding::Exact), c.kilobytes) << c.bytes;
    EXPECT_EQ(kilobytesOf(c.bytes, KilobyteRounding::ThroughDouble), c.kilobytes) << c.bytes;
  }
  // Past 2^53 a double holds multiples of a power of two only: 2^60 + 513
  // becomes 2^60 + 512 on the way, an exact half, rounded down to even.
  const std::int64_t large = (INT64_C(1) << 60) + 513;
  EXPECT_EQ(kilobytesOf(large, KilobyteRounding::Exact), (INT64_C(1) << 50) + 1);
  EXPECT_EQ(kilobytesOf(large, KilobyteRounding::ThroughDouble), INT64_C(1) << 50);
  EXPECT_EQ(kilobytesOf(-large, KilobyteRounding::Exact), -(INT64_C(1) << 50) - 1);
}

}  // namespace
}  // namespace talmor
