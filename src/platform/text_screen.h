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
// Deferred painters let frequently changing areas be put into the cells
// only when they matter: before any cell is read, before the screen is
// cleared or scrolled, and before any write on the rows each painter was
// registered with (a painter draws nowhere else). A write elsewhere leaves
// them waiting. One painter may instead hold single runs of cells (the
// holder, for texts such as a window's figures): it notes a text that
// would stand at the cursor and holds its cells (canHold, hold), and it is
// asked to put its texts in before any read, clear or scroll and before a
// write over a held cell. The cells therefore always read back exactly as
// if every update had been drawn at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/field_list.h"

namespace talmor {

class TextScreen;

// Builds an attribute byte from a foreground 0-31 and a background 0-7.
constexpr std::uint8_t makeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 15) | ((background & 7) << 4) |
                                   (foreground >= 16 ? 128 : 0));
}

// An area of the screen that is kept outside the cells and put into them on
// demand. paint() draws only what changed since its last paint (so cells
// written over it later stay as written), on the rows it was registered
// with only (a holder: on the cells it held, each text in the colour it
// noted with it, in the order they were held); it may change cursor and
// colour freely, the screen restores both afterwards.
class DeferredPainter {
 public:
  virtual ~DeferredPainter() = default;
  virtual void paint(TextScreen& screen) = 0;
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
        !(heldOnRow() && heldCover(row_, column_, static_cast<int>(text.size())))) {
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
  // Whether a text of `length` characters at the cursor can be held for
  // the holder: it must not go past column 80, nor end there on row 25
  // (which scrolls). When it can, whatever the painters have waiting on the
  // cursor's row is put into the cells first.
  bool canHold(int length) {
    const int end = column_ + length - 1;
    if (length <= 0 || end > kColumns || (end == kColumns && row_ == kRows)) return false;
    flushIfOwnedRow();
    return true;
  }
  // Holds `length` cells from the cursor (canHold said they can be) for the
  // holder's text; the cursor moves past them.
  void hold(int length) {
    coverColumns(row_, column_, length);
    moveOn(length);
    ++changes_;
  }
  // For a text as long as the one the holder has waiting at the cursor,
  // mostly a figure changing in its cell: when it can be held and no
  // painter has anything waiting on the row, the cursor moves past it and
  // true is returned (its cells are held already); otherwise nothing
  // happens. Inline: it is the way of nearly every figure.
  bool holdAgain(int length) {
    const int end = column_ + length - 1;
    if (length <= 0 || !(end < kColumns || (end == kColumns && row_ < kRows)) ||
        (deferred_ && ownsRow())) {
      return false;
    }
    moveOn(length);
    ++changes_;
    return true;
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
  // holder keep is put into the cells first, so nothing waiting
  // lands on the cell later. Positions outside the grid are ignored.
  void setCell(int row, int column, std::uint8_t character, std::uint8_t attribute);

  // Every cell, the cursor and the colour: a screen as it can be saved and
  // put back.
  struct Picture {
    std::array<std::uint8_t, kRows * kColumns> characters{};  // row by row
    std::array<std::uint8_t, kRows * kColumns> attributes{};
    int row = 1;
    int column = 1;
    std::uint8_t attribute = 7;

    template <class Self, class Visitor>
    static void fields(Self& p, Visitor& v) {
      v("characters", p.characters, field::Any{});
      v("attributes", p.attributes, field::Any{});
      v("row", p.row, field::Range{1, kRows});
      v("column", p.column, field::Range{1, kColumns});
      v("attribute", p.attribute, field::Any{});
    }
  };
  // The screen as it stands (what the painters and the deferred fields
  // hold put into the cells first).
  Picture picture();
  // Puts `picture` back: every cell as it stands (as setCell does), the
  // cursor and the colour.
  void show(const Picture& picture);

  // Registers a painter that draws on `rows` (bit r for row r; at most
  // kMaxPainters; the screen does not own it).
  void addPainter(DeferredPainter* painter, std::uint32_t rows);
  // Makes `holder` the painter of held cells (the screen does not own it),
  // or none (nullptr). Cells held for an earlier holder are put in first.
  void setHolder(DeferredPainter* holder);
  // Asks the holder to put its texts into the cells now, after the held
  // cells are released; keeps cursor and colour.
  void paintHeld();
  // Notes that the painters have something new to draw.
  void markDeferred() { deferred_ = true; }
  // Draws whatever the painters and the holder keep; keeps cursor
  // and colour.
  void flushDeferred() {
    if (deferred_) paintPainters();
    if (heldRows_ != 0) paintHeld();
  }

  // Number of changes since construction; lets a renderer skip unchanged
  // frames cheaply. Also advanced by markDeferred's eventual paint.
  std::uint64_t changes() const { return changes_; }

 private:
  static constexpr int kMaxPainters = 4;
  struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
  };
  // The columns of a row's held cells, one bit each (1-64, 65-80).
  struct Columns {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
  };

  // The rows the painters draw on.
  bool ownsRow() const { return (painterRows_ >> row_ & 1) != 0; }
  void flushIfOwnedRow() {
    if (deferred_ && ownsRow()) paintPainters();
  }
  // write() for texts that reach column 80 or go to a painter's row.
  void writeRows(std::string_view text);
  bool heldOnRow() const { return (heldRows_ >> row_ & 1) != 0; }
  // Whether held cells are among `count` columns from `column`.
  bool heldCover(int row, int column, int count) const;
  // The cursor past a held text, which ends in column 80 at the latest
  // and not on row 25.
  void moveOn(int length) {
    column_ += length;
    if (column_ > kColumns) {
      column_ = 1;
      ++row_;
    }
  }
  // Notes columns as held.
  void coverColumns(int row, int column, int count);
  void paintPainters();
  void scrollUp();
  template <typename CharacterAt>
  void putRun(std::size_t count, CharacterAt characterAt);

  std::array<Cell, kRows * kColumns> cells_;
  std::array<DeferredPainter*, kMaxPainters> painters_{};
  int painterCount_ = 0;
  std::uint32_t painterRows_ = 0;  // bit r: a painter draws on row r
  DeferredPainter* holder_ = nullptr;
  std::array<Columns, kRows + 1> heldColumns_{};
  std::uint32_t heldRows_ = 0;  // bit r: row r has held cells
  bool deferred_ = false;
  bool painting_ = false;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 7;
  std::uint64_t changes_ = 0;
};


}  // namespace talmor
