#include "platform/screen_print.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/text_screen.h"

namespace talmor {
namespace {

constexpr std::uint8_t kPromptAttribute = 7;

bool isPromptBlank(TextScreen& screen, int row, int column) {
  const std::uint8_t character = screen.charAt(row, column);
  return (character == ' ' || character == 0) &&
         screen.attrAt(row, column) == kPromptAttribute;
}

// The number of columns of a row that hold more than prompt blanks.
int usedColumns(TextScreen& screen, int row, int columns) {
  int used = columns;
  while (used > 0 && isPromptBlank(screen, row, used)) --used;
  return used;
}

// Every attribute as explicit colours, light grey on black (the prompt's)
// included, so that a cell looks the same on any terminal background.
void appendSgr(std::string& out, std::uint8_t attribute, bool brightColours) {
  const int foreground = attribute & 7;
  const bool bright = (attribute & 8) != 0;
  out += "\x1B[0;";
  if ((attribute & 128) != 0) out += "5;";
  if (bright && !brightColours) out += "1;";
  out += std::to_string((bright && brightColours ? 90 : 30) + ansiColourOf(foreground));
  out += ';';
  out += std::to_string(40 + ansiColourOf((attribute >> 4) & 7));
  out += 'm';
}

bool isBlank(TextScreen& screen, int row, int column) {
  const std::uint8_t character = screen.charAt(row, column);
  return character == ' ' || character == 0;
}

// The number of columns of a row up to its last one that is not blank.
int textColumns(TextScreen& screen, int row) {
  int used = TextScreen::kColumns;
  while (used > 0 && isBlank(screen, row, used)) --used;
  return used;
}

}  // namespace

int ansiColourOf(int colour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[colour & 7];
}

std::string printedScreen(TextScreen& screen, int columns, bool brightColours) {
  columns = std::clamp(columns, 0, TextScreen::kColumns);
  int rows = TextScreen::kRows;
  while (rows > 0 && usedColumns(screen, rows, columns) == 0) --rows;
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    // The whole row, painted as the screen holds it; the terminal's own
    // colours again before the line end, so that nothing below is painted.
    int current = -1;
    for (int column = 1; column <= columns; ++column) {
      const std::uint8_t attribute = screen.attrAt(row, column);
      if (attribute != current) {
        appendSgr(out, attribute, brightColours);
        current = attribute;
      }
      appendCp437AsUtf8(out, screen.charAt(row, column));
    }
    if (current != -1) out += "\x1B[0m";
    out += '\n';
  }
  return out;
}

std::string plainScreen(TextScreen& screen) {
  int rows = TextScreen::kRows;
  while (rows > 0 && textColumns(screen, rows) == 0) --rows;
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    const int used = textColumns(screen, row);
    for (int column = 1; column <= used; ++column) {
      appendCp437AsUtf8(out, screen.charAt(row, column));
    }
    out += '\n';
  }
  return out;
}

}  // namespace talmor
