// Where the parts of the Processing Window stand, for what takes its rows
// whole: the exports copy the title row, the panels and the date row; the
// text screen is given the rows its deferred painters draw on (the live
// log rows and the date row with the line counter). Plain constants:
// nothing here throws.
#pragma once

#include <cstdint>

namespace talmor::window {

inline constexpr int kTitleRow = 1;
inline constexpr int kFirstLiveRow = 3;   // the last three lines read
inline constexpr int kLastLiveRow = 5;
inline constexpr int kFirstPanelRow = 6;  // the polls' divider
inline constexpr int kLastPanelRow = 22;  // the window's bottom
inline constexpr int kDateRow = 23;       // the dates and the line counter
inline constexpr int kFrameLeft = 2;      // the frame's outer columns
inline constexpr int kFrameRight = 79;

// A set of rows for TextScreen::addPainter: bit r for row r.
constexpr std::uint32_t rowBits(int first, int last) {
  std::uint32_t bits = 0;
  for (int row = first; row <= last; ++row) bits |= std::uint32_t{1} << row;
  return bits;
}

}  // namespace talmor::window
