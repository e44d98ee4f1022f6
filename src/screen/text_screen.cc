/*
 * Keeps the screen as an array of cells, row after row, and writes characters at a cursor whose
 * row and column count from 1. Writing past the last column goes on to the next row. Painting can
 * be put off: the painters then run before a cell is read, before a scroll or clear, or when a
 * write reaches a row they own.
 */
#include "screen/text_screen.h"

#include <algorithm>

namespace talmor {

TextScreen::TextScreen() { cells_.fill(Cell{' ', 7}); }

void TextScreen::setForeground(int foreground) {
  // The mask keeps the background and drops the old foreground and blink bit: 0x13 with foreground
  // 10 becomes 0x10 | 0x0A = 0x1A.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) |
                                         makeAttribute(foreground, 0));
}

void TextScreen::put(std::uint8_t character) {
  flushIfOwnedRow();
  cells_[(row_ - 1) * kColumns + (column_ - 1)] = Cell{character, attribute_};
  ++changes_;
  advance();
}

// Text is put in row by row: within a row nothing but the cells changes, so
// the painters are asked once per row and the cursor moved once.
template <typename CharacterAt>
void TextScreen::putRun(std::size_t count, CharacterAt characterAt) {
  std::size_t done = 0;
  while (done < count) {
    // Asked again on each pass, because a run that wraps may enter a row the painters own.
    flushIfOwnedRow();
    // From column 79 there is room for 2, so "ABC" goes in as two cells, a line end, then one
    // cell.
    const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
    const std::size_t n = std::min(room, count - done);
    Cell* cell = &cells_[(row_ - 1) * kColumns + (column_ - 1)];
    for (std::size_t i = 0; i < n; ++i) cell[i] = Cell{characterAt(done + i), attribute_};
    changes_ += n;
    done += n;
    column_ += static_cast<int>(n);
    if (column_ > kColumns) {  // the last column was written: on to the next row
      column_ = kColumns;
      lineEnd();
    }
  }
}

void TextScreen::writeRows(std::string_view text) {
  putRun(text.size(), [text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); });
}

void TextScreen::repeat(std::uint8_t character, int count) {
  // A negative count would become a huge one in the cast below.
  if (count <= 0) return;
  putRun(static_cast<std::size_t>(count), [character](std::size_t) { return character; });
}

void TextScreen::advance() {
  if (column_ < kColumns) {
    ++column_;
    return;
  }
  lineEnd();
}

void TextScreen::scrollUp() {
  // Pending painting must land before the rows move, or it would be drawn over the shifted text.
  if (deferred_) flushDeferred();
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
  ++changes_;
}

void TextScreen::clear() {
  // Uses up the pending request, so that old content is not painted onto the cleared screen later.
  if (deferred_) flushDeferred();
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
  ++changes_;
}

// Positions off the screen read the nearest edge cell. A read may run the painters, so it is not
// const.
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

// Only the pointer is kept, so the painter must outlive its use here. Painters run in the order
// they were added, and none is added beyond kMaxPainters.
void TextScreen::addPainter(DeferredPainter* painter) {
  if (painterCount_ < kMaxPainters) painters_[painterCount_++] = painter;
}

void TextScreen::flushDeferred() {
  if (!deferred_ || painting_) return;
  // Both flags change before any painter runs, because painters write through this same screen and
  // their writes must not start another flush.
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
