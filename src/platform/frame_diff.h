// FrameDiff: the cells of the TextScreen that differ from what a display
// was last sent, so that only changed cells go to the terminal.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text_screen.h"

namespace talmor {

class FrameDiff {
 public:
  // Calls send(row, column, character, attribute) (1-based) for every cell
  // of the top-left rows x columns part of the screen (at most 25 x 80)
  // that differs from what was sent before, or for all of them after
  // invalidate(). Returns the number of cells sent.
  template <typename Send>
  int update(TextScreen& screen, int rows, int columns, Send&& send);

  // Forgets what was sent: the next update sends every cell that fits.
  void invalidate() { valid_ = false; }

 private:
  std::array<std::uint16_t, TextScreen::kRows * TextScreen::kColumns> sent_{};
  bool valid_ = false;
};

template <typename Send>
int FrameDiff::update(TextScreen& screen, int rows, int columns, Send&& send) {
  const int lastRow = std::min(rows, TextScreen::kRows);
  const int lastColumn = std::min(columns, TextScreen::kColumns);
  int count = 0;
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 1; column <= lastColumn; ++column) {
      const std::uint8_t character = screen.charAt(row, column);
      const std::uint8_t attribute = screen.attrAt(row, column);
      const auto cell = static_cast<std::uint16_t>(attribute << 8 | character);
      std::uint16_t& sent = sent_[(row - 1) * TextScreen::kColumns + (column - 1)];
      if (valid_ && sent == cell) continue;
      sent = cell;
      send(row, column, character, attribute);
      ++count;
    }
  }
  // Cells outside a smaller display were not sent; they must go out in
  // full once the display grows, which invalidates the frame.
  valid_ = true;
  return count;
}

}  // namespace talmor
