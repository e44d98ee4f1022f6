/*
 * Checks which cells FrameDiff passes on by collecting its callbacks in a list. Each test draws on
 * a TextScreen, updates, and looks at the cells sent since the update before.
 */
#include "platform/frame_diff.h"

#include <gtest/gtest.h>

#include <vector>

namespace talmor {
namespace {

struct Sent {
  int row;
  int column;
  std::uint8_t character;
  std::uint8_t attribute;
};

// Also checks on each call that the returned count equals the number of callbacks.
std::vector<Sent> update(FrameDiff& diff, TextScreen& screen, int rows = 25,
                         int columns = 80) {
  std::vector<Sent> sent;
  const int count = diff.update(screen, rows, columns,
                                [&](int r, int c, std::uint8_t ch, std::uint8_t a) {
                                  sent.push_back({r, c, ch, a});
                                });
  EXPECT_EQ(count, static_cast<int>(sent.size()));
  return sent;
}

TEST(FrameDiff, FirstFrameInFullThenOnlyChangedCells) {
  TextScreen screen;
  FrameDiff diff;
  // 25 rows of 80 columns; nothing has been sent yet, so even blank cells go out.
  EXPECT_EQ(update(diff, screen).size(), 2000u);
  EXPECT_TRUE(update(diff, screen).empty());

  screen.locate(7, 10);
  screen.setColour(14, 1);
  screen.write("ab");
  screen.locate(7, 10);
  screen.write("a");  // same as before: counts once
  const std::vector<Sent> sent = update(diff, screen);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].row, 7);
  EXPECT_EQ(sent[0].column, 10);
  EXPECT_EQ(sent[0].character, 'a');
  EXPECT_EQ(sent[0].attribute, makeAttribute(14, 1));
  EXPECT_EQ(sent[1].column, 11);
  EXPECT_EQ(sent[1].character, 'b');

  // A change of colour alone is a change.
  screen.locate(7, 10);
  screen.setColour(12, 1);
  screen.write("a");
  EXPECT_EQ(update(diff, screen).size(), 1u);
}

TEST(FrameDiff, SmallDisplayGetsTheTopLeftPartAndInvalidateResendsAll) {
  TextScreen screen;
  FrameDiff diff;
  // Cells go row by row, so the last of the 300 is row 10, column 30.
  const std::vector<Sent> sent = update(diff, screen, 10, 30);
  ASSERT_EQ(sent.size(), 300u);
  EXPECT_EQ(sent.back().row, 10);
  EXPECT_EQ(sent.back().column, 30);
  // A display larger than the screen gets the screen only.
  diff.invalidate();
  EXPECT_EQ(update(diff, screen, 50, 132).size(), 2000u);
}

}  // namespace
}  // namespace talmor
