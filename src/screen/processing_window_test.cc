/*
 * Draws the window on a TextScreen and reads the cells back to hold the layout in place. The
 * fixture clears and draws before each of its tests; one test then compares rows as 80-character
 * strings, one looks at character and colour in chosen cells, and one checks the cursor and colour
 * left behind. The last test draws on a screen of its own, because it needs a different version
 * text. The expected rows are put together by small helpers from the same column plan that the
 * drawing follows.
 */
#include "screen/processing_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_screen.h"

namespace talmor {
namespace {

// The code comes in as unsigned char so that line-drawing codes above 127, such as 0xCD, need no
// cast where they are used. The count must not be negative, since the cast to size_t would turn it
// into a huge length.
std::string rep(unsigned char c, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

// Takes one byte per column, so column c stands at index c - 1 in the result.
std::string rowText(TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  return text;
}

class ProcessingWindowTest : public ::testing::Test {
 protected:
  // clear() comes first because draw() expects a cleared screen: row 24 is never drawn, and its
  // expected blanks in 7 on 0 come from this fill.
  void SetUp() override {
    screen.clear();
    ProcessingWindow::draw(screen, "2.11");
  }
  TextScreen screen;
};

// The inner text has to be 78 characters, columns 2-79, so that the two shades bring the row to
// 80.
std::string framed(const std::string& inner) { return "\xB1" + inner + "\xB1"; }

// The left label takes 5 characters (columns 3-7) and the right one 6 (columns 41-46). With 32
// characters of figures in each half and three verticals that makes 1 + 5 + 32 + 1 + 6 + 32 + 1 =
// 78, as framed() needs.
std::string speedRow(const std::string& left, const std::string& right) {
  const std::string figures = "  0/  0    0k/   0k    0/   0CPS";
  return framed("\xB3" + left + figures + "\xB3" + right + figures + "\xB3");
}

TEST_F(ProcessingWindowTest, RowsReadBackAsDrawn) {
  const std::string doubles = "\xCD";
  struct Row {
    int row;
    std::string text;
  };
  // A hex escape takes in every hex digit that follows it, so "\xB3" stands as a separate literal
  // wherever a digit comes next, as before "0.3:". The counts follow the columns: in row 6 the
  // title fills 28-52, which leaves 25 double lines in 3-27 and 26 in 53-78. Row 24 is listed to
  // show that nothing is drawn below the date line.
  const Row rows[] = {
      {1, " \xFE Talmor Statistics Generator    2.11   Jorin Vask 9:999/99 "
          "vask@example.com \xFE "},
      {2, framed("\xD5" + rep(0xCD, 28) + " Processing Window " + rep(0xCD, 29) + "\xB8")},
      {3, framed("\xB3" + rep(' ', 76) + "\xB3")},
      {5, framed("\xB3" + rep(' ', 76) + "\xB3")},
      {6, framed("\xC6" + rep(0xCD, 25) + " Incoming/Outgoing Polls " + rep(0xCD, 26) +
                 "\xB5")},
      {7, framed("\xB3 Pollers/ings  TX/RX bytes TX/RX Rate"
                 "\xB3  Pollers/ings  TX/RX bytes TX/RX Rate\xB3")},
      {8, speedRow("<2.4:", " 19.2:")},
      {9, speedRow(" 4.8:", " 21.6:")},
      {10, speedRow(" 7.2:", " 24.0:")},
      {11, speedRow(" 9.6:", " 26.4:")},
      {12, speedRow("12.0:", " 28.8:")},
      {13, speedRow("14.4:", " 31.2:")},
      {14, speedRow("16.8:", " 33.6:")},
      {15, framed("\xC6" + rep(0xCD, 13) + " Callers " + rep(0xCD, 15) + "\xD8" +
                  rep(0xCD, 11) + " File Transfers " + rep(0xCD, 11) + "\xB5")},
      {16, framed("\xB3" "0.3:  0  7.2:  0  16.8:  0  26.4:  0 "
                  "\xB3 TX DDn:  0 PKT:  0 TIC:  0 Other:  0 \xB3")},
      {17, framed("\xB3" "1.2:  0  9.6:  0  19.2:  0  28.8:  0 "
                  "\xB3 RX DDn:  0 PKT:  0 TIC:  0 Other:  0 \xB3")},
      {18, framed("\xB3" "2.4:  0 12.0:  0  21.6:  0  31.2:  0 "
                  "\xB3 Poller:  0:00 Polling:  0:00 $  0.00 \xB3")},
      {19, framed("\xB3" "4.8:  0 14.4:  0  24.0:  0  33.6:  0 "
                  "\xC6" + rep(0xCD, 14) + " Errors " + rep(0xCD, 16) + "\xB5")},
      {20, framed("\xB3      Successful Connects:   0       "
                  "\xB3 Pollers:   0 RX Files:  0 Pwords:  0 \xB3")},
      {21, framed("\xB3      Rejects:   0 Failed:   0       "
                  "\xB3 Polling:   0 TX Files:  0 Others:  0 \xB3")},
      {22, framed("\xD4" + rep(0xCD, 37) + "\xCF" + rep(0xCD, 38) + "\xBE")},
      {23, rep(0xC4, 10) + rep(' ', 25) + rep(0xC4, 2) + " to " + rep(0xC4, 2) +
               rep(' ', 25) + rep(0xC4, 12)},
      {24, rep(' ', 80)},
  };
  for (const Row& r : rows) {
    // Checks the table entry itself before the screen: a miscounted expected row stops the test
    // here instead of looking like a drawing error.
    ASSERT_EQ(r.text.size(), 80u) << "row " << r.row;
    EXPECT_EQ(rowText(screen, r.row), r.text) << "row " << r.row;
  }
}

// Blanks carry colour too, which the row strings cannot show. In row 8, column 15 is a gap filled
// in 7 on 0, while column 16 is the padding of a value and so is 3 on 0.
TEST_F(ProcessingWindowTest, CellsHaveTheirColours) {
  struct Spot {
    int row, column;
    unsigned char character;
    int foreground, background;
  };
  // Many spots sit in pairs on either side of a colour change, so a piece that starts or ends one
  // column off is caught even when both cells are blank.
  const Spot spots[] = {
      {1, 1, ' ', 5, 7},    {1, 2, 0xFE, 5, 7},   {1, 3, ' ', 0, 7},
      {1, 35, '2', 0, 7},   {1, 78, ' ', 0, 7},   {1, 79, 0xFE, 5, 7},
      {1, 80, ' ', 5, 7},   {2, 1, 0xB1, 7, 0},   {2, 2, 0xD5, 11, 0},
      {2, 30, 0xCD, 11, 0}, {2, 31, ' ', 14, 1},  {2, 49, ' ', 14, 1},
      {2, 50, 0xCD, 11, 0}, {2, 79, 0xB8, 11, 0}, {2, 80, 0xB1, 7, 0},
      {4, 40, ' ', 11, 0},  {6, 28, ' ', 14, 1},  {6, 52, ' ', 14, 1},
      {6, 53, 0xCD, 11, 0}, {7, 3, ' ', 7, 0},    {7, 4, 'P', 13, 0},
      {7, 11, '/', 7, 0},   {7, 19, 'X', 13, 0},  {7, 40, 0xB3, 11, 0},
      {7, 41, ' ', 7, 0},   {7, 42, ' ', 13, 0},  {7, 71, '/', 7, 0},
      {7, 78, 'e', 13, 0},  {8, 3, '<', 7, 0},    {8, 8, ' ', 3, 0},
      {8, 10, '0', 3, 0},   {8, 11, '/', 7, 0},   {8, 15, ' ', 7, 0},
      {8, 16, ' ', 3, 0},   {8, 20, 'k', 7, 0},   {8, 26, 'k', 7, 0},
      {8, 27, ' ', 7, 0},   {8, 31, '0', 3, 0},   {8, 33, ' ', 7, 0},
      {8, 36, '0', 3, 0},   {8, 39, 'S', 7, 0},   {8, 41, ' ', 7, 0},
      {8, 46, ':', 7, 0},   {8, 47, ' ', 3, 0},   {8, 54, ' ', 7, 0},
      {14, 75, '0', 3, 0},  {14, 78, 'S', 7, 0},  {14, 79, 0xB3, 11, 0},
      {15, 16, ' ', 14, 1}, {15, 40, 0xD8, 11, 0}, {15, 52, ' ', 14, 1},
      {15, 68, 0xCD, 11, 0}, {16, 8, ' ', 7, 0},  {16, 9, '0', 3, 0},
      {16, 15, ':', 7, 0},  {16, 18, '0', 3, 0},  {16, 28, '0', 3, 0},
      {16, 38, '0', 3, 0},  {16, 39, ' ', 7, 0},  {16, 41, ' ', 13, 0},
      {16, 42, 'T', 13, 0}, {16, 45, 'D', 7, 0},  {16, 51, '0', 3, 0},
      {16, 77, '0', 3, 0},  {16, 78, ' ', 7, 0},  {18, 48, ':', 7, 0},
      {18, 49, ' ', 3, 0},  {18, 54, '0', 3, 0},  {18, 70, ' ', 7, 0},
      {18, 71, '$', 7, 0},  {18, 72, ' ', 3, 0},  {18, 77, '0', 3, 0},
      {19, 40, 0xC6, 11, 0}, {19, 55, ' ', 14, 1}, {19, 63, 0xCD, 11, 0},
      {20, 3, ' ', 7, 0},   {20, 4, ' ', 15, 0},  {20, 32, '0', 10, 0},
      {20, 33, ' ', 7, 0},  {20, 53, '0', 3, 0},  {21, 20, '0', 11, 0},
      {21, 21, ' ', 7, 0},  {21, 22, 'F', 15, 0}, {21, 31, ' ', 7, 0},
      {21, 32, '0', 12, 0}, {21, 66, '0', 3, 0},  {22, 40, 0xCF, 11, 0},
      {23, 1, 0xC4, 1, 0},  {23, 11, ' ', 1, 0},  {23, 37, 0xC4, 1, 0},
      {23, 38, ' ', 14, 0}, {23, 39, 't', 14, 0}, {23, 42, 0xC4, 1, 0},
      {23, 44, ' ', 1, 0},  {23, 80, 0xC4, 1, 0}, {24, 1, ' ', 7, 0},
  };
  for (const Spot& s : spots) {
    EXPECT_EQ(screen.charAt(s.row, s.column), s.character)
        << s.row << "," << s.column;
    EXPECT_EQ(screen.attrAt(s.row, s.column),
              makeAttribute(s.foreground, s.background))
        << s.row << "," << s.column;
  }
  // Rows 1 and 23 are left out because the title bar and the date line run the full width, without
  // shade.
  for (int row = 2; row <= 22; ++row) {
    for (int column : {1, 80}) {
      EXPECT_EQ(screen.charAt(row, column), 0xB1) << row;
      EXPECT_EQ(screen.attrAt(row, column), makeAttribute(7, 0)) << row;
    }
  }
}

TEST_F(ProcessingWindowTest, LeavesCursorAndColourForTheReading) {
  // The last piece of row 23 is 12 characters from column 69, so it fills column 80 and the cursor
  // wraps to the start of row 24. Its blue, 1 on 0, is the colour that stays set.
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.attribute(), makeAttribute(1, 0));
}

// Uses TEST under another suite name, since googletest does not allow TEST and TEST_F to share a
// suite.
TEST(ProcessingWindow, ShowsTheVersionItIsGiven) {
  TextScreen screen;
  screen.clear();
  ProcessingWindow::draw(screen, "9.87");
  // Index 30 and length 11 are columns 31-41: four blanks, the version in 35-38, and three blanks
  // before the next text at column 42.
  EXPECT_EQ(rowText(screen, 1).substr(30, 11), "    9.87   ");
}

}  // namespace
}  // namespace talmor
