// The kinds of the fields of binkd's records (see platform/field_list.h),
// which a state read back is checked against: counts of lines or of
// sessions, sizes and totals of bytes, figures of seconds and rates, day
// numbers and seconds of the day. Constants only.
#pragma once

#include <cstdint>

#include "binkd/binkd_message.h"
#include "platform/field_list.h"

namespace talmor::binkd_field {

// Each line counts once at most: from 0 up to the lines read.
inline constexpr field::Count kCount{.negative = false};
// Bytes, or a "done" line's files (as large as its bytes may be).
inline constexpr field::Range kBytes{0, kBinkdTooLarge - 1};
// Seconds, rates: finite, not below 0.
inline constexpr field::Finite kFigure{.negative = false};
// Days since 1970 of the years 1 to 9999.
inline constexpr field::Range kDay{-719162, 2932896};
inline constexpr field::Range kSecondOfDay{0, 86399};
inline constexpr field::Text kText{};

}  // namespace talmor::binkd_field
