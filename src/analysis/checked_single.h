// checkedSingle: a result that is kept as a single-precision figure (a
// counter, seconds, a rate, an on-line time, the cost). A value beyond the
// single-precision range (or not a number) is an arithmetic overflow.
#pragma once

#include <cmath>
#include <cstdint>

namespace talmor {

// Throws Failure{6}.
[[noreturn]] void singleOverflow();

// The value rounded once to single precision. Throws Failure{6} when it is
// not finite or beyond the single-precision range. Inline: the file
// transfers take four of these per line.
inline float checkedSingle(double value) {
  const float single = static_cast<float>(value);
  // A value that is not finite stays so; one beyond the range becomes so.
  if (!std::isfinite(single)) [[unlikely]] singleOverflow();
  return single;
}

}  // namespace talmor
