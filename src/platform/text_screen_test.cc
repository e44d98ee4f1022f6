#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string_view>

namespace talmor {
namespace {

TEST(TextScreen, StartsBlankInLightGreyAndWrapsPastColumn80) {
  TextScreen screen;
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  EXPECT_EQ(screen.attrAt(25, 80), 7);
  screen.setColour(14, 1);
  screen.locate(3, 79);
  screen.write("ABC");
  EXPECT_EQ(screen.charAt(3, 79), 'A');
  EXPECT_EQ(screen.charAt(3, 80), 'B');
  EXPECT_EQ(screen.charAt(4, 1), 'C');
  EXPECT_EQ(screen.attrAt(4, 1), 30);
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 2);
}

TEST(TextScreen, BlinkingForegroundAndForegroundOnly) {
  TextScreen screen;
  screen.setColour(17, 7);
  EXPECT_EQ(screen.attribute(), 241);
  screen.setColour(3, 1);
  screen.setForeground(10);
  EXPECT_EQ(screen.attribute(), 0x1A);
}

TEST(TextScreen, LineEndOnRow25ScrollsUp) {
  TextScreen screen;
  screen.locate(1, 1);
  screen.write("top");
  screen.locate(25, 1);
  screen.write("bottom");
  screen.setColour(2, 0);
  screen.lineEnd();
  EXPECT_EQ(screen.charAt(24, 1), 'b');
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  EXPECT_EQ(screen.attrAt(25, 1), 2);
  EXPECT_EQ(screen.row(), 25);
}

class CountingPainter : public DeferredPainter {
 public:
  void paint(TextScreen& screen) override {
    ++paints;
    screen.locate(4, 1);
    screen.setColour(12, 0);
    screen.write("painted");
  }
  int paints = 0;
};

TEST(TextScreen, DeferredPainterRunsBeforeReadsAndOwnedRowsOnly) {
  TextScreen screen;
  CountingPainter painter;
  // The rows of the window's live log rows and its date row.
  screen.addPainter(&painter, 1u << 3 | 1u << 4 | 1u << 5 | 1u << 23);
  screen.setColour(2, 0);
  screen.markDeferred();
  screen.locate(10, 5);
  screen.write("x");  // a row the painters do not own
  EXPECT_EQ(painter.paints, 0);
  EXPECT_EQ(screen.charAt(4, 1), 'p');
  EXPECT_EQ(painter.paints, 1);
  // Cursor and colour are as the caller left them.
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 6);
  EXPECT_EQ(screen.attribute(), 2);
  screen.markDeferred();
  screen.locate(24, 1);
  screen.repeat(' ', 80);  // row 24 is no painter's
  EXPECT_EQ(painter.paints, 1);
  screen.locate(23, 1);
  screen.write("y");
  EXPECT_EQ(painter.paints, 2);
}

// A holder of one text at a time: hold() notes `text` at the cursor in the
// current colour and holds its cells; paint() writes it there.
class OneTextHolder : public DeferredPainter {
 public:
  bool hold(TextScreen& screen, std::string_view held) {
    if (!screen.canHold(static_cast<int>(held.size()))) return false;
    text = held;
    row = screen.row();
    column = screen.column();
    attribute = screen.attribute();
    screen.hold(static_cast<int>(held.size()));
    return true;
  }
  void paint(TextScreen& screen) override {
    ++paints;
    screen.locate(row, column);
    screen.setAttribute(attribute);
    screen.write(text);
    screen.setColour(13, 1);  // the screen restores the colour
  }
  std::string_view text;
  int row = 0;
  int column = 0;
  std::uint8_t attribute = 0;
  int paints = 0;
};

TEST(TextScreen, HeldCellsArePaintedWhenTheyMatterOnly) {
  TextScreen screen;
  OneTextHolder holder;
  screen.setHolder(&holder);
  screen.setColour(3, 0);
  screen.locate(10, 10);
  ASSERT_TRUE(holder.hold(screen, "held"));
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 14);  // past the held text
  // Writes beside the held cells leave them waiting; one over them, a
  // read, a clear and a scroll each have them painted first.
  screen.setColour(5, 0);
  screen.locate(10, 14);
  screen.write("next");
  screen.locate(10, 1);
  screen.write("before___");
  EXPECT_EQ(holder.paints, 0);
  screen.locate(10, 12);
  screen.write("X");
  EXPECT_EQ(holder.paints, 1);
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 13);
  EXPECT_EQ(screen.attribute(), makeAttribute(5, 0));
  EXPECT_EQ(screen.charAt(10, 10), 'h');
  EXPECT_EQ(screen.charAt(10, 12), 'X');
  EXPECT_EQ(screen.attrAt(10, 11), makeAttribute(3, 0));
  EXPECT_EQ(screen.charAt(10, 14), 'n');
  // Painted once: the cells are released until held again.
  EXPECT_EQ(holder.paints, 1);
  screen.locate(10, 10);
  ASSERT_TRUE(holder.hold(screen, "2nd"));
  screen.clear();
  EXPECT_EQ(holder.paints, 2);
  screen.locate(25, 1);
  ASSERT_TRUE(holder.hold(screen, "3rd"));
  screen.lineEnd();  // scrolls
  EXPECT_EQ(holder.paints, 3);
  EXPECT_EQ(screen.charAt(24, 1), '3');
  // No holder: nothing painted, the cells released all the same.
  screen.locate(5, 5);
  ASSERT_TRUE(holder.hold(screen, "gone"));
  screen.setHolder(nullptr);  // what was held is put in first
  EXPECT_EQ(holder.paints, 4);
  EXPECT_EQ(screen.charAt(5, 5), 'g');
}

TEST(TextScreen, HoldingStopsAtColumn80AndTheLastRow) {
  struct Case {
    int row;
    int column;
    int length;
    bool held;
  } cases[] = {
      {1, 1, 80, true},   {1, 78, 3, true},  {1, 78, 4, false}, {24, 80, 1, true},
      {25, 79, 1, true},  {25, 78, 3, false}, {25, 80, 1, false}, {3, 3, 0, false},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    screen.locate(c.row, c.column);
    EXPECT_EQ(screen.canHold(c.length), c.held) << c.row << "," << c.column << "+" << c.length;
    EXPECT_EQ(screen.holdAgain(c.length), c.held) << c.row << "," << c.column << "+" << c.length;
  }
}

TEST(TextScreen, HoldingOnAPaintersRowPaintsItFirst) {
  TextScreen screen;
  CountingPainter painter;
  screen.addPainter(&painter, 1u << 4);
  screen.markDeferred();
  screen.locate(4, 20);
  // Held again only where no painter has anything waiting on the row.
  EXPECT_FALSE(screen.holdAgain(2));
  EXPECT_EQ(painter.paints, 0);
  EXPECT_TRUE(screen.canHold(2));
  EXPECT_EQ(painter.paints, 1);
  EXPECT_TRUE(screen.holdAgain(2));
  EXPECT_EQ(screen.column(), 22);
}

TEST(TextScreen, SetCellPutsOneCellBackWithoutMovingOrScrolling) {
  TextScreen screen;
  screen.setColour(3, 1);
  screen.locate(7, 9);
  // A text held on the cell is put in first, so it does not land on the
  // set cell later.
  OneTextHolder holder;
  screen.setHolder(&holder);
  screen.locate(12, 40);
  ASSERT_TRUE(holder.hold(screen, "77"));
  screen.locate(7, 9);
  screen.setCell(12, 41, 'x', 0x4E);
  screen.setCell(25, 80, 'z', 0x1F);  // the last cell: no scroll
  screen.setCell(26, 1, 'q', 0x07);   // outside: ignored
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.column(), 9);
  EXPECT_EQ(screen.attribute(), makeAttribute(3, 1));
  EXPECT_EQ(screen.charAt(12, 40), '7');
  EXPECT_EQ(screen.charAt(12, 41), 'x');
  EXPECT_EQ(screen.attrAt(12, 41), 0x4E);
  EXPECT_EQ(screen.charAt(25, 80), 'z');
  EXPECT_EQ(screen.attrAt(25, 80), 0x1F);
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  EXPECT_EQ(screen.charAt(24, 80), ' ');
}

// A picture of a screen, put on another, gives it every cell, the cursor
// and the colour.
TEST(TextScreen, APicturePutBackIsTheScreenItWasTakenOf) {
  TextScreen screen;
  std::mt19937 random(11);
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      screen.setCell(row, column, static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random()));
    }
  }
  screen.locate(7, 33);
  screen.setColour(12, 3);
  const TextScreen::Picture picture = screen.picture();
  EXPECT_EQ(picture.row, 7);
  EXPECT_EQ(picture.column, 33);
  EXPECT_EQ(picture.attribute, screen.attribute());

  TextScreen other;
  other.locate(2, 2);
  other.show(picture);
  EXPECT_EQ(other.row(), 7);
  EXPECT_EQ(other.column(), 33);
  EXPECT_EQ(other.attribute(), screen.attribute());
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      ASSERT_EQ(other.charAt(row, column), screen.charAt(row, column)) << row << "," << column;
      ASSERT_EQ(other.attrAt(row, column), screen.attrAt(row, column)) << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace talmor
