// addBytes: the one rule for adding byte figures (a transfer's size to a
// total, a session's bytes to a node's): the sum of two 64-bit figures, and
// a sum past the 64-bit range is an arithmetic overflow of the run.
#pragma once

#include <cstdint>

namespace talmor {

// Adds two byte totals; a result beyond the 64-bit range throws Failure{6}.
std::int64_t addBytes(std::int64_t total, std::int64_t amount);

}  // namespace talmor
