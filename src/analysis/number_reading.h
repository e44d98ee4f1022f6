// Reading numbers of the log.
//
// Reading: leading blanks skipped, an optional sign, digits and at most one
// decimal point; the first other character ends the number; no number gives
// 0. No exponents ("1E3" reads as 1).
#pragma once

#include <cstdint>
#include <string_view>

namespace talmor {

// The number at the start of text, at full precision.
double readNumber(std::string_view text);
// The same as a single-precision value; a value beyond the single-precision
// range throws Failure{6} (overflow).
float readSingle(std::string_view text);
// readNumber at full precision, after the range check of readSingle.
double readNumberInSingleRange(std::string_view text);

// A word of 1 to 15 digits with nothing before them (most numbers of the
// log: "66315," and "1828" in a transfer line), ended by the word's end or
// by a character that is neither a digit nor a decimal point: sets `value`
// to its whole number, which readNumber reads exactly and readSingle with
// its one rounding, and returns true. False for any other word (a sign, a
// blank, a point, no digit, more digits), leaving `value` alone.
// Inline: the transfer lines take two of these each.
inline bool readPlainWhole(std::string_view word, std::uint64_t& value) {
  const char* at = word.data();
  const char* const end = at + word.size();
  // One test per character; a run of more than 15 digits may wrap the
  // (unsigned) sum, but is then refused anyway.
  std::uint64_t result = 0;
  while (at != end && static_cast<unsigned char>(*at - '0') < 10) {
    result = result * 10 + static_cast<std::uint64_t>(*at - '0');
    ++at;
  }
  const auto digits = at - word.data();
  if (digits == 0 || digits > 15) return false;
  if (at != end && *at == '.') return false;
  value = result;
  return true;
}

}  // namespace talmor
