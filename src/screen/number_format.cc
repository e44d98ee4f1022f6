#include "screen/number_format.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "failure/run_end.h"

namespace talmor {
namespace {

// Exact rounding needs a value times 10^decimals without loss: a double has
// 53 bits, a picture has at most three decimals (10 bits).
static_assert(std::numeric_limits<long double>::digits >= 64,
              "pictures need an extended long double for exact rounding");

constexpr double kTwoTo64 = 18446744073709551616.0;

// The digits of a non-negative whole long double, exact, through printf,
// which prints any whole value exactly (values beyond 64 bits only).
std::string largeWholeDigits(long double whole) {
  char buffer[5000];
  const int length = std::snprintf(buffer, sizeof buffer, "%.0Lf", whole);
  if (length <= 0) return "0";
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The digits of a value below 2^64.
std::string integerDigits(std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The digits of a non-negative whole double, exact.
std::string wholeDigits(double whole) {
  if (whole < kTwoTo64) return integerDigits(static_cast<std::uint64_t>(whole));
  return largeWholeDigits(static_cast<long double>(whole));
}

// |value| times 10^decimals (decimals 0-3), rounded half away from zero,
// when the result is below 2^64. A finite double is m * 2^e with m below
// 2^53, and m * 10^3 stays below 2^63, so scaling and rounding are exact in
// 64-bit integers; this gives the same result as exact real arithmetic
// without the slow extended-precision floating-point unit.
bool scaledWhole(double value, int decimals, std::uint64_t& result) {
  static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000};
  if (decimals < 0 || decimals > 3) return false;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // zero and subnormal values
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const std::uint64_t scaled = mantissa * kPowers[decimals];
  if (exponent >= 0) {
    if (exponent > 63 || scaled > (~std::uint64_t{0} >> exponent)) return false;
    result = scaled << exponent;
    return true;
  }
  const int shift = -exponent;
  if (shift >= 64) {
    result = 0;  // below 2^63 / 2^64: less than one half
    return true;
  }
  const std::uint64_t whole = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  result = rest >= (std::uint64_t{1} << (shift - 1)) ? whole + 1 : whole;
  return true;
}

// 128-bit integers (a GCC and Clang extension, hence __extension__).
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000,
                                          1000000000000000000,
                                          10000000000000000000u};

// `significant` (1-19) digits of a positive value that is not whole (so
// below 2^52), rounded to nearest with ties to even exactly as printf's
// "%.*e" rounds, and the power of ten of the first of them. A double is
// m / 2^s; scaled by 10^k that is m * 10^k / 2^s (or m / (10^-k * 2^s)),
// whose whole part and rest are exact in 128-bit integers while 10^k and
// 2^s stay small. False for values too small for that (below about 2^-47);
// the caller then asks to_chars.
bool roundedDigits(double value, int significant, std::uint64_t& digits, int& exponent) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return false;
  const std::uint64_t mantissa =
      (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - biased;  // value = mantissa / 2^shift
  if (shift <= 0 || shift >= 100) return false;

  const std::uint64_t low = kPowersOfTen[significant - 1];
  const std::uint64_t high = kPowersOfTen[significant];
  // A first guess of the power of ten from the power of two: floor(e *
  // log10(2)), with log10(2) as 78913 / 2^18, is the power of ten of 2^e
  // (exact for these exponents); the value lies below 2^(e+1), so the guess
  // is right or one too small, which the whole part below puts right.
  int power = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = significant - 1 - power;  // value * 10^k has `significant` digits
    if (k > 19 || k < -19) return false;
    Wide whole = 0;
    bool up = false;  // whether the rest rounds the whole part up
    if (k >= 0) {
      // Below 2^53 * 10^19 < 2^117.
      const Wide scaled = static_cast<Wide>(mantissa) * kPowersOfTen[k];
      whole = scaled >> shift;
      const Wide rest = scaled & ((static_cast<Wide>(1) << shift) - 1);
      const Wide half = static_cast<Wide>(1) << (shift - 1);
      up = rest > half || (rest == half && (whole & 1) != 0);
    } else {
      // k < 0 only for a value of 10^significant and more, which leaves
      // few fraction bits: the divisor stays near 2^52 / 10^(significant - 1).
      const Wide divisor = static_cast<Wide>(kPowersOfTen[-k]) << shift;
      whole = static_cast<Wide>(mantissa) / divisor;
      const Wide twice = (static_cast<Wide>(mantissa) % divisor) * 2;
      up = twice > divisor || (twice == divisor && (whole & 1) != 0);
    }
    if (whole >= high) {
      ++power;
      continue;
    }
    if (whole < low) {
      --power;
      continue;
    }
    std::uint64_t result = static_cast<std::uint64_t>(whole) + (up ? 1 : 0);
    if (result == high) {  // 9.99... rounded up to the next power of ten
      result = low;
      ++power;
    }
    digits = result;
    exponent = power;
    return true;
  }
  return false;
}

// Writes `count` zeros at out; returns the end.
char* zeros(char* out, std::size_t count) { return std::fill_n(out, count, '0'); }

// The number of decimal digits of a value (1 for 0).
int digitCount(std::uint64_t value) {
  // From the number of bits: log10(2) is about 1233 / 4096, which gives the
  // count or one less; the table tells which.
  // (0 counts as 1, which is one digit; the powers of ten from 10 are even.)
  const std::uint64_t odd = value | 1;
  const int guess = static_cast<int>((std::bit_width(odd) * 1233) >> 12);
  return guess + (odd >= kPowersOfTen[guess] ? 1 : 0);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the two digits of a value below 100 at out.
void writePair(char* out, std::uint32_t value) {
  std::memcpy(out, kDigitPairs + value * 2, 2);
}

// Writes exactly `count` digits of value (zeros in front as needed) at out;
// returns the end. Eight digits at a time from the right, each eight split
// into 32-bit halves and pairs: the pieces do not wait on one another, as
// the digits of one long division chain would.
char* writeDigits(char* out, std::uint64_t value, int count) {
  char* at = out + count;
  while (at - out > 8) {
    auto eight = static_cast<std::uint32_t>(value % 100000000);
    value /= 100000000;
    at -= 8;
    const std::uint32_t high = eight / 10000;
    const std::uint32_t low = eight % 10000;
    writePair(at, high / 100);
    writePair(at + 2, high % 100);
    writePair(at + 4, low / 100);
    writePair(at + 6, low % 100);
  }
  auto rest = static_cast<std::uint32_t>(value);
  while (at - out >= 2) {
    at -= 2;
    writePair(at, rest % 100);
    rest /= 100;
  }
  if (at != out) *--at = static_cast<char>('0' + rest % 10);
  return out + count;
}

// The digits of a positive value that is not whole, at out, when they are
// quick to find: a double is m / 2^s (m odd once the trailing zero bits are
// dropped), whose s binary places are exactly s decimal places, the digits
// of (m mod 2^s) * 5^s. A value whose whole part and places need no more
// than `significant` digits (a byte total in kilobytes: at most ten places)
// is written in full; one with a whole part and more places is rounded to
// `significant` digits in 64-bit integers as printf rounds, to nearest and a
// tie to even (a single-precision rate: m below 2^24). Returns the end, or
// nullptr for the values left to the general way.
char* quickFraction(double magnitude, int significant, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF || significant < 1 || significant > 19) return nullptr;
  std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  int shift = 1075 - biased;  // value = mantissa / 2^shift
  const int dropped = std::countr_zero(mantissa);
  mantissa >>= dropped;
  shift -= dropped;
  if (shift <= 0 || shift >= 64) return nullptr;  // whole, or below 2^-11
  const std::uint64_t whole = mantissa >> shift;
  const std::uint64_t fraction = mantissa & ((std::uint64_t{1} << shift) - 1);
  const int wholeDigits = whole == 0 ? 0 : digitCount(whole);

  if (shift <= 19) {
    // 5^shift * fraction stays below 10^shift.
    const std::uint64_t places = fraction * (kPowersOfTen[shift] >> shift);
    const int placeDigits = digitCount(places);
    if (whole == 0 ? placeDigits <= significant : wholeDigits + shift <= significant) {
      out = whole == 0 ? (*out = '0', out + 1) : writeDigits(out, whole, wholeDigits);
      *out++ = '.';
      return writeDigits(out, places, shift);  // the last place is a 5, never 0
    }
  }

  // Rounded: value * 10^kept, kept places after the point.
  if (whole == 0 || wholeDigits >= significant) return nullptr;
  const int kept = significant - wholeDigits;
  std::uint64_t scaled = 0;
  if (__builtin_mul_overflow(mantissa, kPowersOfTen[kept], &scaled)) return nullptr;
  std::uint64_t rounded = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
  if (rounded == kPowersOfTen[significant]) {
    // 99.99... rounded up to the next power of ten: a whole number.
    *out++ = '1';
    return zeros(out, static_cast<std::size_t>(wholeDigits));
  }
  // `significant` digits, the first wholeDigits of them before the point;
  // trailing zeros of the places are dropped, and the point with them all.
  char digits[24];
  writeDigits(digits, rounded, significant);
  int last = significant;
  while (last > wholeDigits && digits[last - 1] == '0') --last;
  out = std::copy(digits, digits + wholeDigits, out);
  if (last == wholeDigits) return out;
  *out++ = '.';
  return std::copy(digits + wholeDigits, digits + last, out);
}

// The unsigned digits of `magnitude` (>= 0, finite) with `significant`
// significant digits at most, trailing zeros dropped, no exponent, "0"
// before the point of a value below 1.
std::string fixedDigits(double magnitude, int significant) {
  if (magnitude == std::trunc(magnitude)) return wholeDigits(magnitude);
  std::string digits;
  int exponent = 0;
  std::uint64_t rounded = 0;
  if (significant >= 1 && significant <= 19 &&
      roundedDigits(magnitude, significant, rounded, exponent)) {
    digits = integerDigits(rounded);
  } else {
    // d.ddddde[+-]xx, rounded exactly as printf's "%.*e" rounds.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                      std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
      if (c != '.') digits.push_back(c);
    }
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                    text.data() + text.size(), exponent);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // The point stands after digit number exponent + 1.
  const int pointAfter = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (pointAfter <= 0) {
    return "0." + std::string(static_cast<std::size_t>(-pointAfter), '0') +
           digits;
  }
  if (pointAfter >= count) {
    return digits + std::string(static_cast<std::size_t>(pointAfter - count), '0');
  }
  return digits.substr(0, static_cast<std::size_t>(pointAfter)) + "." +
         digits.substr(static_cast<std::size_t>(pointAfter));
}

std::string signedText(double value, int significant) {
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : " inf";
  const bool negative = value < 0;
  std::string text = fixedDigits(std::fabs(value), significant);
  if (negative && text != "0") return "-" + text;
  return " " + text;
}

}  // namespace

PictureText::PictureText(double value, std::string_view picture) {
  const std::size_t width = picture.size();
  std::size_t decimals = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (picture[i] == '.') {
      decimals = width - i - 1;
      break;
    }
  }

  // Most figures are counts and totals: whole-numbered pictures of values
  // that fit them. The value is split exactly into its whole part and the
  // rest, which decides the rounding; the digits go in from the right.
  if (decimals == 0 && value >= 0 && value < 1e15 && width > 0 && width <= sizeof buffer_) {
    auto whole = static_cast<std::uint64_t>(value);
    if (value - static_cast<double>(whole) >= 0.5) ++whole;  // half away from zero
    std::size_t at = width;
    do {
      buffer_[--at] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0 && at > 0);
    if (whole == 0) {
      std::fill_n(buffer_, at, ' ');
      text_ = std::string_view(buffer_, width);
      return;
    }
  }

  std::string_view digits;
  char digitBuffer[24];
  std::string largeDigits;  // the digits of a value beyond 64 bits
  bool negative = false;
  const bool numeric = std::isfinite(value);
  std::uint64_t whole = 0;
  if (!numeric) {
    digits = std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  } else if (decimals <= 3 && scaledWhole(value, static_cast<int>(decimals), whole)) {
    const auto result = std::to_chars(digitBuffer, digitBuffer + sizeof digitBuffer, whole);
    digits = std::string_view(digitBuffer, static_cast<std::size_t>(result.ptr - digitBuffer));
    negative = value < 0 && whole != 0;
  } else {
    // Beyond 64 bits: scaled in long double, which holds a double times
    // 1000 exactly.
    long double scale = 1;
    for (std::size_t i = 0; i < decimals; ++i) scale *= 10;
    const long double scaled = std::fabs(static_cast<long double>(value)) * scale;
    long double rounded = std::floor(scaled);
    if (scaled - rounded >= 0.5L) rounded += 1;  // half away from zero
    negative = value < 0 && rounded != 0;
    largeDigits = largeWholeDigits(rounded);
    digits = largeDigits;
  }

  // Sign, digits (at least one before the point) and point; a "%" in front
  // when that does not fit the picture, else blanks to its width.
  const bool withPoint = numeric && decimals > 0;
  const std::size_t shownDigits =
      withPoint ? std::max(digits.size(), decimals + 1) : digits.size();
  const std::size_t length = (negative ? 1 : 0) + shownDigits + (withPoint ? 1 : 0);
  const std::size_t total = length > width ? length + 1 : width;
  char* out = buffer_;
  if (total > sizeof buffer_) {
    large_ = std::make_unique<char[]>(total);
    out = large_.get();
  }
  text_ = std::string_view(out, total);
  if (length > width) {
    *out++ = '%';
  } else {
    out = std::fill_n(out, width - length, ' ');
  }
  if (negative) *out++ = '-';
  if (!withPoint) {
    std::copy(digits.begin(), digits.end(), out);
    return;
  }
  // The digits padded with zeros in front to shownDigits, the point before
  // the last `decimals` of them.
  const std::size_t zeros = shownDigits - digits.size();
  const std::size_t beforePoint = shownDigits - decimals;
  for (std::size_t i = 0; i < shownDigits; ++i) {
    if (i == beforePoint) *out++ = '.';
    *out++ = i < zeros ? '0' : digits[i - zeros];
  }
}

std::string pictureText(double value, std::string_view picture) {
  return std::string(PictureText(value, picture).view());
}

JoinedText::JoinedText(double value, int significant) {
  // The sign position, then the digits: whole values in full, others
  // rounded to `significant` digits and placed around the point. Values
  // the quick ways do not cover take the general one.
  char* out = buffer_;
  *out++ = value < 0 ? '-' : ' ';
  const double magnitude = std::fabs(value);
  std::uint64_t digits = 0;
  int exponent = 0;
  // Below 2^63 a value is whole when it survives a round trip through a
  // whole number (no library call, as std::trunc may need).
  if (magnitude < 9223372036854775808.0 &&
      static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
    if (magnitude == 0) buffer_[0] = ' ';  // no "-0"
    const auto whole = static_cast<std::uint64_t>(magnitude);
    out = writeDigits(out, whole, digitCount(whole));
    text_ = std::string_view(buffer_, static_cast<std::size_t>(out - buffer_));
    return;
  }
  if (std::isfinite(value)) {
    if (char* const end = quickFraction(magnitude, significant, out)) {
      text_ = std::string_view(buffer_, static_cast<std::size_t>(end - buffer_));
      return;
    }
  }
  if (std::isfinite(value) && magnitude != std::trunc(magnitude) && significant >= 1 &&
      significant <= 19 && roundedDigits(magnitude, significant, digits, exponent)) {
    while (digits % 10 == 0) digits /= 10;  // no trailing zeros (digits is not 0)
    char digitText[24];
    char* const end = std::to_chars(digitText, std::end(digitText), digits).ptr;
    const auto count = static_cast<int>(end - digitText);
    const int pointAfter = exponent + 1;  // the point follows this many digits
    if (pointAfter <= 0) {
      *out++ = '0';
      *out++ = '.';
      out = zeros(out, static_cast<std::size_t>(-pointAfter));
      out = std::copy(digitText, end, out);
    } else if (pointAfter >= count) {
      out = std::copy(digitText, end, out);
      out = zeros(out, static_cast<std::size_t>(pointAfter - count));
    } else {
      out = std::copy(digitText, digitText + pointAfter, out);
      *out++ = '.';
      out = std::copy(digitText + pointAfter, end, out);
    }
    text_ = std::string_view(buffer_, static_cast<std::size_t>(out - buffer_));
    return;
  }
  large_ = signedText(value, significant);
  text_ = large_;
}

std::string plainNumber(float value) { return joinedNumber(value) + " "; }
std::string plainNumber(double value) { return joinedNumber(value) + " "; }
std::string joinedNumber(float value) {
  return std::string(JoinedText(static_cast<double>(value), 7).view());
}
std::string joinedNumber(double value) {
  return std::string(JoinedText(value, 16).view());
}

JoinedText::JoinedText(std::int64_t value) {
  buffer_[0] = value < 0 ? '-' : ' ';
  // The magnitude as unsigned, which holds that of the lowest value too.
  const std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  char* const end = writeDigits(buffer_ + 1, magnitude, digitCount(magnitude));
  text_ = std::string_view(buffer_, static_cast<std::size_t>(end - buffer_));
}

std::string joinedInteger(std::int64_t value) {
  return std::string(JoinedText(value).view());
}

std::int64_t roundHalfEven(double value) {
  // Below 2^52 adding 2^52 leaves no binary places, so the addition itself
  // rounds to the nearest whole number, a half to the even one (the default
  // rounding); larger values are whole already. No library call.
  constexpr double kTwoTo52 = 4503599627370496.0;
  const double magnitude = std::fabs(value);
  const double rounded =
      magnitude < kTwoTo52 ? std::copysign((magnitude + kTwoTo52) - kTwoTo52, value) : value;
  // 2^63 is exact as a double; the valid range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  if (!(rounded >= -kLimit && rounded < kLimit)) throw Failure{kCodeOverflow};
  return static_cast<std::int64_t>(rounded);
}

std::int64_t kilobytesOf(std::int64_t bytes, KilobyteRounding rounding) {
  if (rounding == KilobyteRounding::ThroughDouble) {
    // Within the range: the quotient is at most 2^53 in magnitude.
    return roundHalfEven(static_cast<double>(bytes) / 1024.0);
  }
  const bool negative = bytes < 0;
  // The magnitude, without overflow for the lowest value.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(bytes) + 1 : static_cast<std::uint64_t>(bytes);
  std::uint64_t whole = magnitude / 1024;
  const std::uint64_t rest = magnitude % 1024;
  if (rest > 512 || (rest == 512 && whole % 2 == 1)) ++whole;
  const auto result = static_cast<std::int64_t>(whole);
  return negative ? -result : result;
}

}  // namespace talmor
