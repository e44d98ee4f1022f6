// Reading numbers of the log.
//
// Reading: leading blanks skipped, an optional sign, digits and at most one
// decimal point; the first other character ends the number; no number gives
// 0. No exponents ("1E3" reads as 1).
#pragma once

#include <cstddef>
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
  // At most 16 characters are looked at: a 16th digit refuses the word.
  std::uint64_t whole = 0;
  std::size_t i = 0;
  const std::size_t limit = word.size() < 16 ? word.size() : 16;
  while (i < limit && word[i] >= '0' && word[i] <= '9') {
    whole = whole * 10 + static_cast<std::uint64_t>(word[i] - '0');
    ++i;
  }
  if (i == 0 || i == 16 || (i < word.size() && word[i] == '.')) return false;
  value = whole;
  return true;
}

}  // namespace talmor
