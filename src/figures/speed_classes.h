// The speed classes: the scales a CONNECT line's speed is sorted by, with
// each class's label (as the window and the JSON document name it), its
// lowest speed and how many characters of the speed word are read to test
// it. The poll scale has 14 classes, the first from 0; the caller scale 16,
// the first from 300 (a slower caller has class 0, which has no label).
// Plain constants: nothing here throws.
#pragma once

#include <cstddef>
#include <string_view>

namespace talmor {

struct SpeedClass {
  std::string_view label;   // "<2.4", "4.8", ... "33.6"
  int lowestSpeed;          // the threshold a speed reaches to be in the class
  std::size_t prefixWidth;  // characters of the speed word read (4 to 6)
};

inline constexpr int kPollClasses = 14;
inline constexpr int kCallerClasses = 16;

// Class n (1-based) at index n - 1.
inline constexpr SpeedClass kPollSpeedClasses[kPollClasses] = {
    {"<2.4", 0, 5},      {"4.8", 4800, 5},    {"7.2", 7200, 5},    {"9.6", 9600, 5},
    {"12.0", 12000, 6},  {"14.4", 14400, 6},  {"16.8", 16800, 6},  {"19.2", 19200, 6},
    {"21.6", 21600, 6},  {"24.0", 24000, 6},  {"26.4", 26400, 6},  {"28.8", 28800, 6},
    {"31.2", 31200, 6},  {"33.6", 33600, 6},
};

inline constexpr SpeedClass kCallerSpeedClasses[kCallerClasses] = {
    {"0.3", 300, 4},     {"1.2", 1200, 5},    {"2.4", 2400, 5},    {"4.8", 4800, 5},
    {"7.2", 7200, 5},    {"9.6", 9600, 5},    {"12.0", 12000, 6},  {"14.4", 14400, 6},
    {"16.8", 16800, 6},  {"19.2", 19200, 6},  {"21.6", 21600, 6},  {"24.0", 24000, 6},
    {"26.4", 26400, 6},  {"28.8", 28800, 6},  {"31.2", 31200, 6},  {"33.6", 33600, 6},
};

}  // namespace talmor
