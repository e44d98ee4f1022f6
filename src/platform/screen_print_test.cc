/*
 * Paints a TextScreen in memory and compares the text that printedScreen and plainScreen make of
 * it, byte for byte. The calls go through the screen's current place and colour, so the order of
 * setColour, locate and write decides what a cell holds. The second argument of printedScreen
 * limits the columns of a row, the third picks how bright ink is coded.
 */
#include "platform/screen_print.h"

#include <gtest/gtest.h>

#include "platform/text_screen.h"

namespace talmor {
namespace {

TEST(ScreenPrint, BlankScreenPrintsNothing) {
  TextScreen screen;
  EXPECT_EQ(printedScreen(screen, 80, true), "");
}

// One row of `count` blanks in light grey on black, as printed.
std::string greyBlanks(int count) {
  return "\x1B[0;37;40m" + std::string(static_cast<std::size_t>(count), ' ') + "\x1B[0m\n";
}

TEST(ScreenPrint, EveryCellPaintedWithExplicitColoursAndEmptyRowsAtTheBottomLeftOut) {
  TextScreen screen;
  screen.write("Oh No!");
  screen.lineEnd();
  screen.lineEnd();
  screen.setColour(14, 0);
  screen.write("ab");
  // 17 is blue (1) plus 16, which comes out as blink: 5;34, on background 7 as 47.
  screen.setColour(17, 7);
  screen.write("c");
  screen.setColour(7, 0);
  screen.write("d  ");
  const std::string first = "\x1B[0;37;40mOh No!" + std::string(74, ' ') + "\x1B[0m\n";
  EXPECT_EQ(printedScreen(screen, 80, true),
            first + greyBlanks(80) +
                "\x1B[0;93;40mab\x1B[0;5;34;47mc\x1B[0;37;40md" + std::string(76, ' ') +
                "\x1B[0m\n");
  // Without bright colours ink 14 becomes bold plus its low three bits, 1;33 instead of 93.
  EXPECT_EQ(printedScreen(screen, 80, false),
            first + greyBlanks(80) +
                "\x1B[0;1;33;40mab\x1B[0;5;34;47mc\x1B[0;37;40md" + std::string(76, ' ') +
                "\x1B[0m\n");
}

TEST(ScreenPrint, ColouredBlanksKeptGlyphsAsUtf8AndNarrowTerminalsClipped) {
  TextScreen screen;
  screen.setColour(2, 0);
  screen.locate(24, 1);
  screen.write("\x01\x1B\xC4 ");
  // Columns 79 and 80: 4 cells, 74 untouched blanks and these 2 make up the 80.
  screen.locate(24, 79);
  screen.write("xy");
  std::string expected;
  for (int row = 1; row <= 23; ++row) expected += greyBlanks(80);
  expected += "\x1B[0;32;40m\xE2\x98\xBA\xE2\x86\x90\xE2\x94\x80 \x1B[0;37;40m" +
              std::string(74, ' ') + "\x1B[0;32;40mxy\x1B[0m\n";
  EXPECT_EQ(printedScreen(screen, 80, true), expected);
  std::string clipped;
  // Clipping counts cells, not bytes: two glyphs of three bytes each still fit in 2 columns.
  for (int row = 1; row <= 23; ++row) clipped += greyBlanks(2);
  clipped += "\x1B[0;32;40m\xE2\x98\xBA\xE2\x86\x90\x1B[0m\n";
  EXPECT_EQ(printedScreen(screen, 2, true), clipped);
}

TEST(ScreenPrint, PlainLinesWithoutColoursOrTrailingBlanks) {
  TextScreen screen;
  EXPECT_EQ(plainScreen(screen), "");
  screen.setColour(14, 1);
  screen.write("  Writing...   ");
  screen.locate(3, 79);
  // Black on black is still text to plainScreen, which looks at characters alone.
  screen.setColour(0, 0);
  screen.write("\x01\xC4");  // the last column included
  screen.locate(5, 1);
  screen.setColour(12, 4);
  screen.repeat(' ', 80);  // coloured blanks only: an empty line
  screen.locate(7, 1);
  screen.write(std::string_view("\0", 1));  // shown as a blank
  screen.write("x");
  std::string expected = "  Writing...\n\n" + std::string(78, ' ') +
                         "\xE2\x98\xBA\xE2\x94\x80\n\n\n\n x\n";
  EXPECT_EQ(plainScreen(screen), expected);
}

}  // namespace
}  // namespace talmor
