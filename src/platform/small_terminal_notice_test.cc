/*
 * Checks when the notice is needed and which wording it takes, through tables of terminal sizes
 * with the expected answers. The widths are chosen so that the result moves from long wordings to
 * short ones and at last to a cut one, which ties the expected texts to the exact wordings and
 * their order.
 */
#include "platform/small_terminal_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace talmor {
namespace {

TEST(SmallTerminalNotice, NeededBelowEitherSize) {
  struct Case {
    int columns, rows;
    bool needed;
  };
  // One side too small is enough, and room on the other does not make up for it: 60x43 needs the
  // notice, while exactly 80x25 does not.
  for (const Case& c : {Case{60, 20, true}, Case{79, 25, true}, Case{80, 24, true},
                        Case{132, 20, true}, Case{60, 43, true}, Case{80, 25, false},
                        Case{132, 43, false}, Case{1, 1, true}}) {
    EXPECT_EQ(needsSizeNotice(c.columns, c.rows), c.needed) << c.columns << "x" << c.rows;
  }
}

TEST(SmallTerminalNotice, WordingByWidthAndWait) {
  struct Case {
    int columns, rows;
    AwaitedKey awaited;
    std::string notice;
  };
  // At 60 columns the shortest pair for the pause takes 41 + 3 + 22 = 66, so the keys stand alone,
  // in the wording of exactly 60.
  const Case cases[] = {
      {132, 20, AwaitedKey::None,
       "The window needs 80x25, this terminal is 132x20: make it larger to see it all"},
      {60, 20, AwaitedKey::None, "The window needs 80x25, this terminal is 60x20"},
      {40, 20, AwaitedKey::None, "Window needs 80x25, has 40x20"},
      {25, 10, AwaitedKey::None, "Needs 80x25, has 25x10"},
      {10, 5, AwaitedKey::None, "Needs 80x2"},
      // While the error pause waits, the keys come first; the sizes follow
      // where a shorter wording of the keys leaves room for them.
      {132, 20, AwaitedKey::Pause,
       "Press a key: any key goes on, P no more pauses, B no more beeps, Esc stops - "
       "the window needs 80x25, this terminal is 132x20"},
      {79, 30, AwaitedKey::Pause,
       "Key: any goes on, P no pauses, B no beeps, Esc stops - needs 80x25, has 79x30"},
      {60, 20, AwaitedKey::Pause,
       "Press a key: any goes on, P no pauses, B no beeps, Esc stops"},
      {45, 12, AwaitedKey::Pause, "Key: any=on P=no pause B=no beep Esc=stop"},
      {20, 8, AwaitedKey::Pause, "Key: any=on P=no pau"},
      {60, 20, AwaitedKey::Any, "Press a key to go on - window needs 80x25, has 60x20"},
      {30, 20, AwaitedKey::Any, "Press a key to go on"},
      {5, 2, AwaitedKey::Any, "Press"},
      {0, 20, AwaitedKey::Pause, ""},
  };
  for (const Case& c : cases) {
    const std::string notice = smallTerminalNotice(c.columns, c.rows, c.awaited);
    EXPECT_EQ(notice, c.notice) << c.columns << "x" << c.rows;
    // The max keeps a negative width from becoming a huge limit that any notice would meet.
    EXPECT_LE(notice.size(), static_cast<std::size_t>(std::max(c.columns, 0)));
  }
}

}  // namespace
}  // namespace talmor
