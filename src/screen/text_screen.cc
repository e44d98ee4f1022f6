#include "screen/text_screen.h"

#include <algorithm>

namespace talmor {

TextScreen::TextScreen() { cells_.fill(Cell{' ', 7}); }

void TextScreen::setColour(int foreground, int background) {
  attribute_ = makeAttribute(foreground, background);
}

void TextScreen::setForeground(int foreground) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) |
                                         makeAttribute(foreground, 0));
}

void TextScreen::locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void TextScreen::put(std::uint8_t character) {
  flushIfOwnedRow();
  cells_[(row_ - 1) * kColumns + (column_ - 1)] = Cell{character, attribute_};
  ++changes_;
  advance();
}

void TextScreen::write(std::string_view text) {
  for (char c : text) put(static_cast<std::uint8_t>(c));
}

void TextScreen::repeat(std::uint8_t character, int count) {
  for (int i = 0; i < count; ++i) put(character);
}

void TextScreen::advance() {
  if (column_ < kColumns) {
    ++column_;
    return;
  }
  lineEnd();
}

void TextScreen::lineEnd() {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  scrollUp();
}

void TextScreen::scrollUp() {
  if (deferred_) flushDeferred();
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
  ++changes_;
}

void TextScreen::clear() {
  if (deferred_) flushDeferred();
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
  ++changes_;
}

std::uint8_t TextScreen::charAt(int row, int column) {
  if (deferred_) flushDeferred();
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  return cells_[(row - 1) * kColumns + (column - 1)].character;
}

std::uint8_t TextScreen::attrAt(int row, int column) {
  if (deferred_) flushDeferred();
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  return cells_[(row - 1) * kColumns + (column - 1)].attribute;
}

void TextScreen::addPainter(DeferredPainter* painter) {
  if (painterCount_ < kMaxPainters) painters_[painterCount_++] = painter;
}

void TextScreen::flushDeferred() {
  if (!deferred_ || painting_) return;
  deferred_ = false;
  painting_ = true;
  const int row = row_;
  const int column = column_;
  const std::uint8_t attribute = attribute_;
  for (int i = 0; i < painterCount_; ++i) painters_[i]->paint(*this);
  row_ = row;
  column_ = column;
  attribute_ = attribute;
  painting_ = false;
}

}  // namespace talmor
