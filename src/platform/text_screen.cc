#include "platform/text_screen.h"

#include <algorithm>
#include <utility>

namespace talmor {

TextScreen::TextScreen() { cells_.fill(Cell{' ', 7}); }

void TextScreen::setForeground(int foreground) {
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
  const std::uint64_t bits = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  return bits << (from - first);
}

}  // namespace

bool TextScreen::fieldsCover(int row, int column, int count) const {
  if ((fieldRows_ >> row & 1) == 0) return false;
  const Columns& taken = fieldColumns_[row];
  return (taken.low & columnBits(1, column, count)) != 0 ||
         (taken.high & columnBits(65, column, count)) != 0;
}

void TextScreen::writeLaterElsewhere(const DeferredField& field) {
  const int length = field.length;
  // A text may end in column 80 (the cursor then goes on to the next row),
  // but not go past it or scroll the screen.
  const int end = column_ + length - 1;
  if (length <= 0 || end > kColumns || (end == kColumns && row_ == kRows)) {
    field.form(*this, field);  // written at once
    return;
  }
  flushIfOwnedRow();
  const int index = (row_ - 1) * kColumns + (column_ - 1);
  const int waiting = fieldAt_[index];
  if (waiting != 0 && fields_[waiting - 1].field.length <= length) {
    // A figure changing in its cell: the new text covers the waiting one
    // and takes its place (and its turn, as the latest).
    WaitingField& replaced = fields_[waiting - 1];
    if (replaced.field.length < length) coverColumns(row_, column_, length);
    replaced.field = field;
    replaced.attribute = attribute_;
    replaced.order = ++lastOrder_;
    moveOn(length);
    ++changes_;
    return;
  }
  // A shorter text leaves the end of the waiting one as it is: that one is
  // put into the cells first.
  if (waiting != 0 || fieldCount_ == kMaxFields) paintFields();
  fields_[fieldCount_] = WaitingField{field, ++lastOrder_, attribute_,
                                      static_cast<std::uint8_t>(row_),
                                      static_cast<std::uint8_t>(column_)};
  fieldAt_[index] = static_cast<std::uint8_t>(++fieldCount_);
  coverColumns(row_, column_, length);
  moveOn(length);
  ++changes_;
}

void TextScreen::coverColumns(int row, int column, int count) {
  Columns& taken = fieldColumns_[row];
  taken.low |= columnBits(1, column, count);
  taken.high |= columnBits(65, column, count);
  fieldRows_ |= std::uint32_t{1} << row;
}

void TextScreen::paintFields() {
  if (fieldRows_ == 0) return;
  const int row = row_;
  const int column = column_;
  const std::uint8_t attribute = attribute_;
  // Taken out first: the forms write through write(), which must see no
  // waiting field any more. Fields may overlap (a text too wide for its
  // cell runs into the next): they go in in the order they were written.
  const int count = fieldCount_;
  fieldCount_ = 0;
  fieldRows_ = 0;
  fieldColumns_.fill(Columns{});
  std::array<std::pair<std::uint64_t, int>, kMaxFields> order;
  for (int i = 0; i < count; ++i) {
    const WaitingField& waiting = fields_[i];
    fieldAt_[(waiting.row - 1) * kColumns + (waiting.column - 1)] = 0;
    order[i] = {waiting.order, i};
  }
  std::sort(order.begin(), order.begin() + count);
  for (int i = 0; i < count; ++i) {
    const WaitingField& waiting = fields_[order[i].second];
    locate(waiting.row, waiting.column);
    attribute_ = waiting.attribute;
    waiting.field.form(*this, waiting.field);
  }
  row_ = row;
  column_ = column;
  attribute_ = attribute;
}

// Text is put in row by row: within a row nothing but the cells changes, so
// the painters are asked once per row and the cursor moved once.
template <typename CharacterAt>
void TextScreen::putRun(std::size_t count, CharacterAt characterAt) {
  std::size_t done = 0;
  while (done < count) {
    flushIfOwnedRow();
    const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
    const std::size_t n = std::min(room, count - done);
    if (fieldsOnRow() && fieldsCover(row_, column_, static_cast<int>(n))) paintFields();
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
  if (count <= 0) return;
  putRun(static_cast<std::size_t>(count), [character](std::size_t) { return character; });
}

void TextScreen::scrollUp() {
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

void TextScreen::addPainter(DeferredPainter* painter) {
  if (painterCount_ < kMaxPainters) painters_[painterCount_++] = painter;
}

void TextScreen::setCell(int row, int column, std::uint8_t character,
                         std::uint8_t attribute) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  flushDeferred();
  cells_[(row - 1) * kColumns + (column - 1)] = Cell{character, attribute};
  ++changes_;
}

void TextScreen::paintPainters() {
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
