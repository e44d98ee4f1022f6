#include "analysis/number_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "failure/run_end.h"

namespace talmor {
namespace {

// Exact rounding needs a value times 10^decimals without loss: a double has
// 53 bits, a picture has at most three decimals (10 bits).
static_assert(std::numeric_limits<long double>::digits >= 64,
              "pictures need an extended long double for exact rounding");

// The digits of a non-negative whole long double, exact.
std::string wholeDigits(long double whole) {
  char buffer[5000];
  const int length = std::snprintf(buffer, sizeof buffer, "%.0Lf", whole);
  if (length <= 0) return "0";
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The unsigned digits of `magnitude` (>= 0, finite) with `significant`
// significant digits at most, trailing zeros dropped, no exponent, "0"
// before the point of a value below 1.
std::string fixedDigits(double magnitude, int significant) {
  if (magnitude == std::trunc(magnitude)) {
    return wholeDigits(static_cast<long double>(magnitude));
  }
  // d.ddddde[+-]xx
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*e",
                                   significant - 1, magnitude);
  const std::string_view text(buffer, static_cast<std::size_t>(length));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                  text.data() + text.size(), exponent);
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

// The span of a number at the start of text: [begin, end) holding an
// optional sign, digits and at most one point.
struct NumberSpan {
  const char* begin;
  const char* end;
  bool negative;
  bool hasDigit;
};

NumberSpan scanNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  NumberSpan span{nullptr, nullptr, false, false};
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    span.negative = text[i] == '-';
    ++i;
  }
  span.begin = text.data() + i;
  bool point = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      span.hasDigit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++i;
  }
  span.end = text.data() + i;
  return span;
}

// Whether the digits before the point are not all zero: an out-of-range
// result is then too large, otherwise too small to be anything but zero.
bool wholePartNonZero(const NumberSpan& span) {
  for (const char* c = span.begin; c != span.end && *c != '.'; ++c) {
    if (*c != '0') return true;
  }
  return false;
}

}  // namespace

std::string pictureText(double value, std::string_view picture) {
  const std::size_t point = picture.find('.');
  const int width = static_cast<int>(picture.size());
  const int decimals =
      point == std::string_view::npos ? 0 : static_cast<int>(picture.size() - point - 1);

  std::string text;
  if (!std::isfinite(value)) {
    text = std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  } else {
    long double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const long double scaled = std::fabs(static_cast<long double>(value)) * scale;
    long double whole = std::floor(scaled);
    if (scaled - whole >= 0.5L) whole += 1;  // half away from zero

    std::string digits = wholeDigits(whole);
    if (decimals > 0) {
      if (static_cast<int>(digits.size()) <= decimals) {
        digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
      }
      digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    text = (value < 0 && whole != 0) ? "-" + digits : digits;
  }

  if (static_cast<int>(text.size()) > width) return "%" + text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string plainNumber(float value) { return joinedNumber(value) + " "; }
std::string plainNumber(double value) { return joinedNumber(value) + " "; }
std::string joinedNumber(float value) {
  return signedText(static_cast<double>(value), 7);
}
std::string joinedNumber(double value) { return signedText(value, 16); }

std::string joinedInteger(std::int64_t value) {
  char buffer[32];
  const int length =
      std::snprintf(buffer, sizeof buffer, value < 0 ? "%lld" : " %lld",
                    static_cast<long long>(value));
  return std::string(buffer, static_cast<std::size_t>(length));
}

double readNumber(std::string_view text) {
  const NumberSpan span = scanNumber(text);
  if (!span.hasDigit) return 0;
  double value = 0;
  const auto result =
      std::from_chars(span.begin, span.end, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    value = wholePartNonZero(span) ? HUGE_VAL : 0.0;
  }
  return span.negative ? -value : value;
}

float readSingle(std::string_view text) {
  const NumberSpan span = scanNumber(text);
  if (!span.hasDigit) return 0;
  float value = 0;
  const auto result =
      std::from_chars(span.begin, span.end, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Either beyond the single range or a tiny value that is zero.
    if (wholePartNonZero(span)) throw Failure{kCodeOverflow};
    value = 0;
  }
  return span.negative ? -value : value;
}

std::int64_t roundHalfEven(double value) {
  const double rounded = std::nearbyint(value);
  // 2^63 is exact as a double; the valid range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  if (!(rounded >= -kLimit && rounded < kLimit)) throw Failure{kCodeOverflow};
  return static_cast<std::int64_t>(rounded);
}

std::int64_t addBytes(std::int64_t total, std::int64_t amount) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(total, amount, &sum)) throw Failure{kCodeOverflow};
  return sum;
}

}  // namespace talmor
