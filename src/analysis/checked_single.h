// checkedSingle: a result that is kept as a single-precision figure (a
// counter, seconds, a rate, an on-line time, the cost). A value beyond the
// single-precision range (or not a number) is an arithmetic overflow.
#pragma once

namespace talmor {

// The value rounded once to single precision. Throws Failure{6} when it is
// not finite or beyond the single-precision range.
float checkedSingle(double value);

}  // namespace talmor
