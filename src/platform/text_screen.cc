/*
 * Puts text into a grid of cells while painters and one holder postpone their output until it is
 * needed. Longer runs go through putRun, which works a row at a time and settles waiting output
 * before touching the cells. Reads, clears, scrolls and picture transfers call flushDeferred,
 * which serves the painters first and then the holder. Both draw through the same public calls as
 * other code, so their pending marks are dropped before they run, and the cursor and colour they
 * share with the caller are saved around the call.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace talmor {

TextScreen::TextScreen() { cells_.fill(Cell{' ', 7}); }

void TextScreen::setForeground(int foreground) {
  // Only the background bits are kept, so an earlier blink goes unless foreground is 16 or more:
  // 0x13 becomes 0x1A with 10 and 0x91 with 17.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) |
                                         makeAttribute(foreground, 0));
}

namespace {

// The bits of `count` columns from `column` (1-based) within one 64-column
// word that starts at column `first`.
std::uint64_t columnBits(int first, int column, int count) {
  const int from = std::max(column, first);
  const int to = std::min(column + count, first + 64);  // exclusive
  if (from >= to) return 0;
  const int n = to - from;
  // Shifting a 64-bit value by 64 is undefined, hence the separate full word. Columns 60 to 69
  // become bits 59-63 of the low word and bits 0-4 of the high one.
  const std::uint64_t bits = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  return bits << (from - first);
}

}  // namespace

bool TextScreen::heldCover(int row, int column, int count) const {
  if ((heldRows_ >> row & 1) == 0) return false;
  const Columns& taken = heldColumns_[row];
  return (taken.low & columnBits(1, column, count)) != 0 ||
         (taken.high & columnBits(65, column, count)) != 0;
}

void TextScreen::coverColumns(int row, int column, int count) {
  Columns& taken = heldColumns_[row];
  taken.low |= columnBits(1, column, count);
  taken.high |= columnBits(65, column, count);
  heldRows_ |= std::uint32_t{1} << row;
}

void TextScreen::paintHeld() {
  if (heldRows_ == 0) return;
  // Released first: the holder writes through write(), which must see no
  // held cell any more.
  heldRows_ = 0;
  // coverColumns only adds bits, so columns left set here would count as held again once anything
  // on the same row is held.
  heldColumns_.fill(Columns{});
  const int row = row_;
  const int column = column_;
  const std::uint8_t attribute = attribute_;
  if (holder_ != nullptr) holder_->paint(*this);
  row_ = row;
  column_ = column;
  attribute_ = attribute;
}

void TextScreen::setHolder(DeferredPainter* holder) {
  paintHeld();
  holder_ = holder;
}

// Text is put in row by row: within a row nothing but the cells changes, so
// the painters are asked once per row and the cursor moved once.
template <typename CharacterAt>
void TextScreen::putRun(std::size_t count, CharacterAt characterAt) {
  std::size_t done = 0;
  while (done < count) {
    flushIfOwnedRow();
    // The cursor column is 1 to 80 here, so room is at least 1 and the loop advances: five
    // characters from column 79 go in as two, then three on the next row.
    const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
    const std::size_t n = std::min(room, count - done);
    if (heldOnRow() && heldCover(row_, column_, static_cast<int>(n))) paintHeld();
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
  // A negative count would become a huge size_t in the cast below.
  if (count <= 0) return;
  putRun(static_cast<std::size_t>(count), [character](std::size_t) { return character; });
}

void TextScreen::scrollUp() {
  // Waiting output belongs to positions before the move; drawn afterwards it would land one row
  // too low.
  flushDeferred();
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
  ++changes_;
}

void TextScreen::clear() {
  flushDeferred();
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
  ++changes_;
}

std::uint8_t TextScreen::charAt(int row, int column) {
  flushDeferred();
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  return cells_[(row - 1) * kColumns + (column - 1)].character;
}

std::uint8_t TextScreen::attrAt(int row, int column) {
  flushDeferred();
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  return cells_[(row - 1) * kColumns + (column - 1)].attribute;
}

void TextScreen::addPainter(DeferredPainter* painter, std::uint32_t rows) {
  // A painter past the limit is dropped along with its rows. The row bits are pooled, so a write
  // on one painter's row makes all of them paint.
  if (painterCount_ >= kMaxPainters) return;
  painters_[painterCount_++] = painter;
  painterRows_ |= rows;
}

void TextScreen::setCell(int row, int column, std::uint8_t character,
                         std::uint8_t attribute) {
  // Tested before the flush, so a position outside the grid leaves waiting output waiting.
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  flushDeferred();
  cells_[(row - 1) * kColumns + (column - 1)] = Cell{character, attribute};
  ++changes_;
}

TextScreen::Picture TextScreen::picture() {
  flushDeferred();
  Picture picture;
  for (int at = 0; at < kRows * kColumns; ++at) {
    picture.characters[at] = cells_[at].character;
    picture.attributes[at] = cells_[at].attribute;
  }
  picture.row = row_;
  picture.column = column_;
  picture.attribute = attribute_;
  return picture;
}

void TextScreen::show(const Picture& picture) {
  flushDeferred();
  for (int at = 0; at < kRows * kColumns; ++at) {
    cells_[at] = Cell{picture.characters[at], picture.attributes[at]};
  }
  ++changes_;
  // locate clamps, so even a picture with its cursor outside the grid leaves a usable cell index.
  locate(picture.row, picture.column);
  setAttribute(picture.attribute);
}

void TextScreen::paintPainters() {
  // A painter may mark new work while painting; painting_ keeps its own writes from starting a
  // nested round, and the mark stays set for the next flush.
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
