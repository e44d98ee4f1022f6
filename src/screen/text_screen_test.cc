/*
 * Checks the cursor, the colours, scrolling and deferred painting through the screen's public
 * calls, with a counting painter to show when painting happens.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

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
  // Background 1 and foreground 14 give 1 * 16 + 14 = 30.
  EXPECT_EQ(screen.attrAt(4, 1), 30);
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 2);
}

TEST(TextScreen, BlinkingForegroundAndForegroundOnly) {
  TextScreen screen;
  screen.setColour(17, 7);
  // Foreground 17 is colour 1 plus 16 for blinking: 128 + 7 * 16 + 1 = 241.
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
  // The blank row 2 has moved up over "top".
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  // The new bottom row takes the colour current at the scroll, not the starting 7.
  EXPECT_EQ(screen.attrAt(25, 1), 2);
  EXPECT_EQ(screen.row(), 25);
}

// Moves the cursor and changes the colour on purpose, so the test can see both restored.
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
  screen.addPainter(&painter);
  screen.setColour(2, 0);
  screen.markDeferred();
  screen.locate(10, 5);
  screen.write("x");  // a row the painters do not own
  EXPECT_EQ(painter.paints, 0);
  // Any read brings the painting in, whichever row it asks for.
  EXPECT_EQ(screen.charAt(4, 1), 'p');
  EXPECT_EQ(painter.paints, 1);
  // Cursor and colour are as the caller left them.
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 6);
  EXPECT_EQ(screen.attribute(), 2);
  screen.markDeferred();
  screen.locate(23, 1);
  screen.write("y");
  // Row 23 is a painters' row, so the write alone causes the second paint.
  EXPECT_EQ(painter.paints, 2);
}

}  // namespace
}  // namespace talmor
