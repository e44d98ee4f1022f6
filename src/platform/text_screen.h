// TextScreen: the 80x25 grid of (code page 437 character, attribute) cells
// that every part of the program draws on and that the exports read back.
//
// Rows and columns count from 1. An attribute holds the foreground 0-15 in
// bits 0-3, the background 0-7 in bits 4-6 and blink in bit 7. The screen
// starts as blanks in 7 on 0 with the cursor at 1,1.
//
// Writing past column 80 goes on at column 1 of the next row; a line end or
// a wrap on row 25 scrolls the whole screen up by one row. Nothing here
// throws: positions outside the grid are clamped.
//
// Deferred painters let frequently changing areas (the live log window, the
// line counter) be put into the cells only when they matter: before any
// cell is read, before the screen is cleared or scrolled, and before any
// write on the rows the painters draw on (3-5 and 23: the live log window
// and the line counter; a painter draws nowhere else). A write elsewhere,
// such as the status message filling row 24, leaves them waiting.
// Deferred fields do the same for single texts such as the statistics
// figures: the text of a field is formed only when its cells matter (before
// any read, clear or scroll, and before a write over them), and a field
// written again before that replaces the one waiting there. The cells
// therefore always read back exactly as if every update had been drawn at
// once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talmor {

class TextScreen;

// Builds an attribute byte from a foreground 0-31 and a background 0-7.
constexpr std::uint8_t makeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 15) | ((background & 7) << 4) |
                                   (foreground >= 16 ? 128 : 0));
}

// An area of the screen that is kept outside the cells and put into them on
// demand. paint() draws only what changed since its last paint (so cells
// written over it later stay as written), on rows 3-5 and 23 only; it may
// change cursor and colour freely, the screen restores both afterwards.
class DeferredPainter {
 public:
  virtual ~DeferredPainter() = default;
  virtual void paint(TextScreen& screen) = 0;
};

// A text that a deferred field puts into the cells: form() writes exactly
// `length` characters at the cursor (the screen has placed it and set the
// field's colour) from the values captured when the field was written; it
// may change the colour on the way but leaves it as it found it.
struct DeferredField {
  void (*form)(TextScreen& screen, const DeferredField& field);
  double value;
  std::int64_t whole;
  std::string_view picture;  // a text that lives for the whole run
  int length;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TextScreen();

  // Foreground 0-15, or 16-31 for the blinking form of 0-15; background 0-7.
  void setColour(int foreground, int background) {
    attribute_ = makeAttribute(foreground, background);
  }
  // Changes the foreground only; the background stays.
  void setForeground(int foreground);
  // Sets the current attribute byte directly.
  void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  std::uint8_t attribute() const { return attribute_; }

  // Places the cursor (1-based, clamped to the grid).
  void locate(int row, int column) {
    row_ = row < 1 ? 1 : (row > kRows ? kRows : row);
    column_ = column < 1 ? 1 : (column > kColumns ? kColumns : column);
  }
  int row() const { return row_; }
  int column() const { return column_; }

  // Writes code page 437 bytes at the cursor in the current colour.
  void write(std::string_view text) {
    // Most texts are short and end before column 80 on a row that no
    // painter has to go to first: those are put in right here.
    const std::size_t room = static_cast<std::size_t>(kColumns - column_);
    if (text.size() <= room && !(deferred_ && ownsRow()) &&
        !(fieldsOnRow() && fieldsCover(row_, column_, static_cast<int>(text.size())))) {
      Cell* cell = &cells_[(row_ - 1) * kColumns + (column_ - 1)];
      for (char c : text) *cell++ = Cell{static_cast<std::uint8_t>(c), attribute_};
      column_ += static_cast<int>(text.size());
      changes_ += text.size();
      return;
    }
    writeRows(text);
  }
  // Writes count copies of one byte.
  void repeat(std::uint8_t character, int count);
  // As if the field's text were written at the cursor in the current colour
  // now: the cursor moves past it, the cells get it when they matter. A
  // text that would go past column 80, or end there on row 25 (which
  // scrolls), is written at once.
  void writeLater(const DeferredField& field) {
    // Mostly a figure changing in its cell: the new text, as long as the
    // waiting one, takes its place (and its turn, as the latest).
    // A text may end in column 80 (the cursor then goes on to the next
    // row), but not on row 25, where that scrolls.
    const int length = field.length;
    const int end = column_ + length - 1;
    if (length > 0 && (end < kColumns || (end == kColumns && row_ < kRows)) &&
        !(deferred_ && ownsRow())) {
      const int waiting = fieldAt_[(row_ - 1) * kColumns + (column_ - 1)];
      if (waiting != 0 && fields_[waiting - 1].field.length == length) {
        WaitingField& replaced = fields_[waiting - 1];
        copyField(replaced.field, field);
        replaced.attribute = attribute_;
        replaced.order = ++lastOrder_;
        moveOn(length);
        ++changes_;
        return;
      }
    }
    writeLaterElsewhere(field);
  }
  // Cursor to column 1 of the next row (scrolling on row 25).
  void lineEnd() {
    column_ = 1;
    if (row_ < kRows) {
      ++row_;
      return;
    }
    scrollUp();
  }
  // Blanks in the current colour everywhere, cursor to 1,1.
  void clear();

  // Read back one cell; deferred painters are flushed first.
  std::uint8_t charAt(int row, int column);
  std::uint8_t attrAt(int row, int column);
  // Sets one cell as it stands, without moving the cursor or scrolling
  // (for a screen put back as it was saved). Whatever the painters and the
  // deferred fields hold is put into the cells first, so nothing waiting
  // lands on the cell later. Positions outside the grid are ignored.
  void setCell(int row, int column, std::uint8_t character, std::uint8_t attribute);

  // Registers a painter (at most kMaxPainters; the screen does not own it).
  void addPainter(DeferredPainter* painter);
  // Notes that the painters have something new to draw.
  void markDeferred() { deferred_ = true; }
  // Draws whatever the painters and the deferred fields hold; keeps cursor
  // and colour.
  void flushDeferred() {
    if (deferred_) paintPainters();
    if (fieldRows_ != 0) paintFields();
  }

  // Number of changes since construction; lets a renderer skip unchanged
  // frames cheaply. Also advanced by markDeferred's eventual paint.
  std::uint64_t changes() const { return changes_; }

 private:
  static constexpr int kMaxPainters = 4;
  static constexpr int kMaxFields = 250;  // more than the figures of the screen
  struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
  };
  struct WaitingField {
    DeferredField field;
    std::uint64_t order;  // when it was written, for fields that overlap
    std::uint8_t attribute;
    std::uint8_t row;
    std::uint8_t column;
  };
  // The columns a row's waiting fields cover, one bit each (1-64, 65-80).
  struct Columns {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
  };

  // Copies a field member by member. The caller has mostly just made it
  // member by member on the stack, and a copy as a whole would read those
  // stores back in wider pieces, which waits until the stores are done.
  static void copyField(DeferredField& to, const DeferredField& from) {
    to.form = from.form;
    to.value = from.value;
    to.whole = from.whole;
    to.picture = std::string_view(from.picture.data(), from.picture.size());
    to.length = from.length;
  }
  // The rows the painters draw on (3-5 and 23).
  bool ownsRow() const { return (row_ >= 3 && row_ <= 5) || row_ == 23; }
  void flushIfOwnedRow() {
    if (deferred_ && ownsRow()) paintPainters();
  }
  // write() for texts that reach column 80 or go to a painter's row.
  void writeRows(std::string_view text);
  bool fieldsOnRow() const { return (fieldRows_ >> row_ & 1) != 0; }
  // Whether waiting fields cover any of `count` columns from `column`.
  bool fieldsCover(int row, int column, int count) const;
  // Puts the waiting fields into the cells; keeps cursor and colour.
  void paintFields();
  // The cursor past a deferred text, which ends in column 80 at the latest
  // and not on row 25.
  void moveOn(int length) {
    column_ += length;
    if (column_ > kColumns) {
      column_ = 1;
      ++row_;
    }
  }
  // writeLater() for a new place, a longer or shorter text or one that
  // ends in column 80.
  void writeLaterElsewhere(const DeferredField& field);
  // Notes columns as taken by a waiting field.
  void coverColumns(int row, int column, int count);
  void paintPainters();
  void scrollUp();
  template <typename CharacterAt>
  void putRun(std::size_t count, CharacterAt characterAt);

  std::array<Cell, kRows * kColumns> cells_;
  std::array<DeferredPainter*, kMaxPainters> painters_{};
  int painterCount_ = 0;
  // At most one waiting field starts in a cell, and it covers all that
  // earlier fields there covered; fieldAt_ holds its index in fields_ plus
  // one for that cell, 0 elsewhere.
  std::array<WaitingField, kMaxFields> fields_{};
  std::uint64_t lastOrder_ = 0;
  int fieldCount_ = 0;
  std::array<std::uint8_t, kRows * kColumns> fieldAt_{};
  std::array<Columns, kRows + 1> fieldColumns_{};
  std::uint32_t fieldRows_ = 0;  // bit r: row r has waiting fields
  bool deferred_ = false;
  bool painting_ = false;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 7;
  std::uint64_t changes_ = 0;
};


}  // namespace talmor
