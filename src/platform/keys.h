// The keys the program tells apart, as the consoles return them.
#pragma once

namespace talmor {

inline constexpr int kNoKey = -1;
inline constexpr int kEscape = 27;
// Any key that is not Esc, P or B; what a batch run answers to every wait.
inline constexpr int kPlainKey = 13;
// A function, cursor or other key that the terminal sends as a sequence,
// and any character beyond ASCII: one key that is not Esc, P or B.
inline constexpr int kSpecialKey = 256;

}  // namespace talmor
