#include "analysis/number_reading.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "failure/run_end.h"

namespace talmor {
namespace {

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

// A number of 1 to 15 digits without a point, read in one pass: most
// numbers of the log (sizes, rates, costs) are of this kind. A double holds
// it exactly, so converting that value once gives the same result as
// from_chars. False for any other text, which goes the general way.
bool quickWhole(std::string_view text, bool& negative, std::uint64_t& value) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end && *at == ' ') ++at;
  negative = false;
  if (at != end && (*at == '-' || *at == '+')) {
    negative = *at == '-';
    ++at;
  }
  return readPlainWhole(std::string_view(at, static_cast<std::size_t>(end - at)), value);
}

// The number at the start of `text` as a T (double or float), with the one
// rounding from_chars makes. `tooLarge` tells a value beyond T's range,
// which reads as infinity; one too small for it reads as 0.
template <typename T>
T readAs(std::string_view text, bool& tooLarge) {
  tooLarge = false;
  bool negative = false;
  std::uint64_t whole = 0;
  if (quickWhole(text, negative, whole)) {
    // Exact as a double, so this is the one rounding from_chars makes.
    const auto value = static_cast<T>(static_cast<double>(whole));
    return negative ? -value : value;
  }
  const NumberSpan span = scanNumber(text);
  if (!span.hasDigit) return 0;
  T value = 0;
  const auto result =
      std::from_chars(span.begin, span.end, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    tooLarge = wholePartNonZero(span);
    value = tooLarge ? std::numeric_limits<T>::infinity() : T(0);
  }
  return span.negative ? -value : value;
}

}  // namespace

double readNumber(std::string_view text) {
  bool tooLarge = false;
  return readAs<double>(text, tooLarge);
}

double readNumberInSingleRange(std::string_view text) {
  bool negative = false;
  std::uint64_t whole = 0;
  if (quickWhole(text, negative, whole)) {  // 15 digits fit the single range
    const auto value = static_cast<double>(whole);
    return negative ? -value : value;
  }
  readSingle(text);  // throws beyond the single range
  return readNumber(text);
}

float readSingle(std::string_view text) {
  bool tooLarge = false;
  const float value = readAs<float>(text, tooLarge);
  if (tooLarge) throw Failure{kCodeOverflow};
  return value;
}

}  // namespace talmor
