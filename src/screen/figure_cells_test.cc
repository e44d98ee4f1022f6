/*
 * Checks where figures stand and what their writers leave on the screen. Tables of classes feed
 * the cell functions directly, while the writer tests pass a figure through DeferredFigures and
 * then read the cells back, which makes the screen form a text still waiting there. The writer
 * tests set a colour first, so the attribute asserted afterwards shows whether the writer kept or
 * replaced it.
 */
#include "screen/figure_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "failure/run_end.h"
#include "platform/text_screen.h"
#include "screen/deferred_figures.h"
#include "screen/cell_reading.h"

namespace talmor {
namespace {

std::string cellsText(TextScreen& screen, int row, int column, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text.push_back(static_cast<char>(screen.charAt(row, column + i)));
  }
  return text;
}

TEST(FigureCells, PerClassCells) {
  struct Case {
    int pollClass;
    int row;
    int outColumn;
  } cases[] = {{1, 8, 8}, {7, 14, 8}, {8, 8, 47}, {14, 14, 47}, {12, 12, 47}};
  for (const Case& c : cases) {
    // Classes 1 to 7 fill rows 8 to 14 of the left half and classes 8 to 14 the same rows of the
    // right, where every column lies 47 - 8 = 39 further on: class 12 has its bytes received at 16
    // + 39 = 55.
    const int shift = c.outColumn - 8;
    const ScreenCell cells[] = {
        cells::pollsOutCell(c.pollClass),     cells::pollsInCell(c.pollClass),
        cells::bytesReceivedCell(c.pollClass), cells::bytesSentCell(c.pollClass),
        cells::rateSentCell(c.pollClass),      cells::rateReceivedCell(c.pollClass)};
    const int columns[] = {8, 12, 16, 22, 28, 33};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(cells[i].row, c.row) << c.pollClass;
      EXPECT_EQ(cells[i].column, columns[i] + shift) << c.pollClass << " " << i;
    }
  }
  for (int bad : {0, 15, -1}) {
    EXPECT_THROW(cells::pollsInCell(bad), Failure) << bad;
  }
}

// Classes run down four rows before moving to the next column: class 5 gives row 16 + 4 % 4 = 16
// and column index 4 / 4 = 1, which is column 16.
TEST(FigureCells, CallerCells) {
  struct Case {
    int callerClass;
    int row;
    int column;
  } cases[] = {{1, 16, 7}, {4, 19, 7}, {5, 16, 16}, {8, 19, 16},
               {9, 16, 26}, {12, 19, 26}, {13, 16, 36}, {16, 19, 36}};
  for (const Case& c : cases) {
    ScreenCell cell{0, 0};
    ASSERT_TRUE(cells::callersCell(c.callerClass, cell));
    EXPECT_EQ(cell.row, c.row) << c.callerClass;
    EXPECT_EQ(cell.column, c.column) << c.callerClass;
  }
  ScreenCell untouched{3, 4};
  EXPECT_FALSE(cells::callersCell(0, untouched));
  EXPECT_EQ(untouched.row, 3);
  EXPECT_EQ(untouched.column, 4);
  EXPECT_THROW(cells::callersCell(17, untouched), Failure);
}

TEST(FigureCells, WriteCountKeepsTheColourAndEndsTheLine) {
  TextScreen screen;
  // Declared after the screen so that it is destroyed first, while the screen it puts waiting
  // figures into still exists.
  DeferredFigures figures(screen);
  screen.setColour(11, 1);
  showCount(figures, cells::kRejects, 42);
  EXPECT_EQ(cellOf(screen, cells::kRejects), "  42");
  EXPECT_EQ(inkOf(screen, cells::kRejects), makeAttribute(11, 1));
  EXPECT_EQ(screen.attribute(), makeAttribute(11, 1));
  EXPECT_EQ(screen.row(), 22);
  EXPECT_EQ(screen.column(), 1);
}

TEST(FigureCells, ByteTotalCell) {
  // Each step writes over the cell as it stands after the one before, as a
  // growing total does; the window draws "k" in the fifth column.
  struct Case {
    std::int64_t total;
    const char* shown;
    int unitOffset;  // where this write put its "M", or -1
  } steps[] = {
      {0, "   0k", -1},
      {5120, "   5k", -1},
      {10238976, "9999k", -1},    // K = 9999
      {10240000, " 9.8M", 4},     // K = 10000
      {104857600, "100MM", 3},    // K = 102400: the fifth column keeps its "M"
      {1073741824, "1024M", 4},   // K = 1048576
  };
  TextScreen screen;
  DeferredFigures figures(screen);
  const ScreenCell cell = cells::bytesSentCell(3);
  screen.setColour(2, 0);
  screen.locate(cell.row, cell.column + 4);
  // Kilobyte totals write four columns, so this letter shows through until an "M" replaces it at K
  // = 10000.
  screen.write("k");
  for (const auto& step : steps) {
    screen.setColour(10, 0);
    showByteTotal(figures, cell, step.total);
    EXPECT_EQ(cellOf(screen, cell), step.shown) << step.total;
    EXPECT_EQ(screen.attrAt(cell.row, cell.column + 2), makeAttribute(10, 0)) << step.total;
    if (step.unitOffset >= 0) {
      EXPECT_EQ(screen.attrAt(cell.row, cell.column + step.unitOffset), makeAttribute(15, 0))
          << step.total;
    }
    EXPECT_EQ(screen.attribute(), makeAttribute(2, 0)) << step.total;
  }
}

TEST(FigureCells, FileCountCell) {
  TextScreen screen;
  DeferredFigures figures(screen);
  screen.setColour(14, 1);
  showFileCount(figures, cells::kTxBundles, 999);
  EXPECT_EQ(cellsText(screen, 16, 48, 5), " 999 ");
  showFileCount(figures, cells::kTxBundles, 1000);
  EXPECT_EQ(cellsText(screen, 16, 48, 6), " 1000 ");
  // Column 52 holds the fourth digit, the one past the three-column cell, and it too must be in 2
  // on 0.
  EXPECT_EQ(screen.attrAt(16, 52), makeAttribute(2, 0));
  EXPECT_EQ(screen.attribute(), makeAttribute(2, 0));
}

// Seconds above 9 go through "##", so 9.25 gives " 9" with a blank; others get a "0" before the
// number as it prints, so 2.5 becomes "02.5" and -1 becomes "0-1".
TEST(FigureCells, OnlineTimeCell) {
  struct Case {
    double major;
    double minor;
    const char* shown;
  } cases[] = {
      {0, 0, "  0:00"}, {12, 5, " 12:05"}, {7, 10, "  7:10"}, {123, 59, "123:59"},
      {1000, 9, "%10:09"},  // ":" and the seconds are written over "%1000"
      {3, 9.25, "  3: 9"},  {3, 2.5, "  3:02.5"},  {3, -1, "  3:0-1"},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    DeferredFigures figures(screen);
    screen.setColour(12, 4);
    showOnlineTime(figures, cells::kPollingOnline, c.major, c.minor);
    EXPECT_EQ(cellsText(screen, 18, 64, static_cast<int>(std::strlen(c.shown))), c.shown)
        << c.major << " " << c.minor;
    EXPECT_EQ(screen.attrAt(18, 68), makeAttribute(2, 0));
    EXPECT_EQ(screen.attribute(), makeAttribute(2, 0));
  }
}

// From 99999 on the decimals are dropped, so 999.99 rounds to "  1000"; from 99999900 on,
// asterisks replace the number.
TEST(FigureCells, CostCell) {
  struct Case {
    float cost;
    const char* shown;
  } cases[] = {
      {0, "  0.00"},       // nothing written: the window's text stays
      {1234, " 12.34"},
      {5, "  0.05"},
      {99998, "999.98"},
      {99999, "  1000"},
      {1.25e8f, "******"},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    DeferredFigures figures(screen);
    screen.locate(18, 72);
    screen.write("  0.00");
    screen.setColour(9, 0);
    showCost(figures, c.cost);
    EXPECT_EQ(cellOf(screen, cells::kCost), c.shown) << c.cost;
    // Holds for a cost of 0 too, since the colour is set before the early return.
    EXPECT_EQ(screen.attribute(), makeAttribute(2, 0));
  }
}

}  // namespace
}  // namespace talmor
