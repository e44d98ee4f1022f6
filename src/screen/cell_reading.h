// For tests: a figure's cell read back by the figure's name, so that a test
// says cellOf(screen, cells::kRejects) where it would otherwise count rows
// and columns. The program itself never reads its cells back this way.
//
// cellOf gives the text of the cell's columns (ScreenCell::width of them),
// inkOf the attribute of its last column. Whatever waits to be painted is
// put in first (TextScreen::charAt). Nothing here throws but the string's
// allocation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_screen.h"
#include "screen/figure_cells.h"

namespace talmor {

inline std::string cellOf(TextScreen& screen, ScreenCell cell) {
  std::string text;
  for (int i = 0; i < cell.width; ++i) {
    text.push_back(static_cast<char>(screen.charAt(cell.row, cell.column + i)));
  }
  return text;
}

inline std::uint8_t inkOf(TextScreen& screen, ScreenCell cell) {
  return screen.attrAt(cell.row, cell.column + cell.width - 1);
}

}  // namespace talmor
