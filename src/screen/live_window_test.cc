/*
 * Checks the live rows through the screen, by reading cells back after lines are shown and without
 * calling paint() directly. The Window fixture registers the LiveWindow as a painter for its rows,
 * so reading a cell there is what brings the drawing about. The cases cover colours, the moving up
 * of lines, cutting and marking, painting only when due, and where the kept characters lie in
 * memory.
 */
#include "screen/live_window.h"
#include "screen/window_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace talmor {
namespace {

// Both end columns are included. Reading through charAt() makes a due paint happen first, so a
// call here can change the screen.
std::string rowText(TextScreen& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  return text;
}

struct Window {
  // The screen is given the address of the member, so a Window has to stay where it was made.
  Window() { screen.addPainter(&window, window::rowBits(window::kFirstLiveRow, window::kLastLiveRow)); }
  TextScreen screen;
  LiveWindow window;
};

constexpr std::uint8_t kRed = makeAttribute(12, 0);
constexpr std::uint8_t kYellow = makeAttribute(14, 0);
constexpr std::uint8_t kGreen = makeAttribute(2, 0);

TEST(LiveWindow, ColoursByKindOfLine) {
  struct Case {
    const char* line;
    std::uint8_t attribute;
  } cases[] = {
      {"! 12:00:00  Something failed", kRed},
      {"? 12:00:00  Something odd", kRed},
      {"!12:00:00 glued to the mark", kRed},
      {"% 12:00:00  Note", kYellow},
      {"% 12:00:00  FREQ: FILES", kGreen},
      {"% 12:00:00  FREQ", kYellow},
      {"= 12:00:00  Something", kYellow},
      {"= 12:00:00  RING", kGreen},
      {"= 12:00:00  DFRS: x", kGreen},
      {"= 12:00:00  CONNECT 2400", kGreen},
      {"= 12:00:00  CONNECT", kYellow},  // no blank after the word
      {"=", kYellow},
      {"+ 12:00:00  Anything", kGreen},
      {"  12:00:00  RING", kGreen},
      {"", kGreen},
  };
  for (const Case& c : cases) {
    Window w;
    // A colour that show() does not use, so that the next check can tell that show() changed it.
    w.screen.setColour(9, 1);
    w.window.show(w.screen, c.line);
    // Checked before any cell is read, while the paint is still due, so the colour comes from
    // show() itself.
    EXPECT_EQ(w.screen.attribute(), kGreen) << c.line;
    EXPECT_EQ(w.screen.attrAt(5, 4), c.attribute) << c.line;
    // Columns 3 and 78 lie outside the text and stay in the default colour whatever the line's
    // kind.
    EXPECT_EQ(w.screen.attrAt(5, 3), kGreen) << c.line;
    EXPECT_EQ(w.screen.attrAt(5, 78), kGreen) << c.line;
    EXPECT_EQ(LiveWindow::lineAttribute(c.line), c.attribute) << c.line;
  }
}

TEST(LiveWindow, LinesMoveUpOneRowPerRead) {
  Window w;
  w.screen.locate(3, 1);
  // Nine marks in columns 1 to 9: the paint blanks from column 3 on, so two of them are left.
  w.screen.write("#########");
  w.window.show(w.screen, "first");
  EXPECT_EQ(rowText(w.screen, 3, 1, 5), "##   ");  // cleared from column 3
  // Slots not yet filled have size 0 and are drawn as blank rows.
  EXPECT_EQ(rowText(w.screen, 4, 3, 78), std::string(76, ' '));
  EXPECT_EQ(rowText(w.screen, 5, 3, 9), " first ");

  w.window.show(w.screen, "! 12:00:00  second");
  w.window.show(w.screen, "third");
  EXPECT_EQ(rowText(w.screen, 3, 4, 8), "first");
  EXPECT_EQ(rowText(w.screen, 4, 4, 21), "! 12:00:00  second");
  // The colour follows the line up, as each paint works it out again from the kept text.
  EXPECT_EQ(w.screen.attrAt(4, 4), kRed);
  EXPECT_EQ(rowText(w.screen, 5, 4, 9), "third ");
  EXPECT_EQ(w.window.older(), "first");
  EXPECT_EQ(w.window.previous(), "! 12:00:00  second");
  EXPECT_EQ(w.window.current(), "third");
}

TEST(LiveWindow, LongLinesAreCutAndMarked) {
  std::string exact(74, 'e');
  exact.back() = 'E';
  std::string longer(75, 'l');
  longer[72] = 'x';  // the 73rd character
  longer[73] = 'L';  // the 74th, under the mark

  Window w;
  w.window.show(w.screen, exact);
  EXPECT_EQ(rowText(w.screen, 5, 4, 78), exact + " ");

  w.window.show(w.screen, longer);
  // Columns 4 to 76 hold the first 73 characters, ">" covers the 'L' in column 77, and column 78
  // is blank.
  EXPECT_EQ(rowText(w.screen, 5, 4, 78), longer.substr(0, 73) + "> ");
  EXPECT_EQ(w.screen.attrAt(5, 77), kYellow);
  EXPECT_EQ(w.screen.attrAt(5, 76), kGreen);
  EXPECT_EQ(rowText(w.screen, 4, 4, 78), exact + " ");

  w.window.show(w.screen, "short");
  // Only the newest line is marked, so one row up the 'L' is back in column 77.
  EXPECT_EQ(rowText(w.screen, 4, 4, 78), longer.substr(0, 74) + " ");
  EXPECT_EQ(w.screen.attrAt(4, 77), kGreen);
  EXPECT_EQ(rowText(w.screen, 5, 4, 78), "short" + std::string(70, ' '));
}

TEST(LiveWindow, PaintsOnlyWhatCameSinceTheLastPaint) {
  Window w;
  w.window.show(w.screen, "one");
  EXPECT_EQ(rowText(w.screen, 5, 4, 6), "one");
  w.screen.locate(5, 4);
  // Nothing was shown since the last paint, so dirty_ is false and the next read leaves these
  // cells alone. A paint at every read would bring "one" back.
  w.screen.write("XYZ");
  EXPECT_EQ(rowText(w.screen, 5, 4, 6), "XYZ");  // written over, stays

  // Cursor and colour stay with the writer across a paint.
  w.window.show(w.screen, "two");
  w.screen.setColour(11, 0);
  w.screen.locate(10, 10);
  // This read triggers the paint, which moves to rows 3 to 5 and sets colours of its own; the
  // checks below see that neither is left behind.
  EXPECT_EQ(rowText(w.screen, 5, 4, 6), "two");
  EXPECT_EQ(w.screen.row(), 10);
  EXPECT_EQ(w.screen.attribute(), makeAttribute(11, 0));
}

TEST(LiveWindow, KeepsNoMoreOfALineThanItShows) {
  Window w;
  const std::string huge = std::string(74, 'h') + std::string(1 << 20, 'x');
  // Three times, so that each of the three slots has taken the long line.
  for (int i = 0; i < 3; ++i) w.window.show(w.screen, huge);
  // The 75th character, an 'x', is kept only to tell that the line goes on; it is never drawn.
  EXPECT_EQ(w.window.previous(), huge.substr(0, 75));
  // The kept lines lie in the window itself.
  const char* const begin = reinterpret_cast<const char*>(&w.window);
  // Addresses within the object show that no slot points to memory of its own elsewhere or to the
  // caller's string.
  for (std::string_view kept : {w.window.older(), w.window.previous(), w.window.current()}) {
    EXPECT_GE(kept.data(), begin);
    EXPECT_LE(kept.data() + kept.size(), begin + sizeof w.window);
  }
  EXPECT_EQ(rowText(w.screen, 5, 4, 77), huge.substr(0, 73) + ">");
}

TEST(LiveWindow, ReadLinesKeptLikeShownOnes) {
  // A line of the reader's buffer is copied in fixed blocks that reach past
  // its end, into the room that follows it, and never further (the
  // sanitizer build sees every byte read outside the buffer).
  for (std::size_t size : {0u, 1u, 10u, 11u, 12u, 63u, 64u, 65u, 74u, 75u, 76u, 300u}) {
    std::string text(size, 'r');
    // Letters that change with their place make a shifted copy show up, which a run of equal ones
    // would hide.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    std::vector<char> buffer(text.begin(), text.end());
    // The filler gives showRead() the readable bytes it requires after the line. As '#' is not
    // among the letters, a size that takes in too much is seen too.
    buffer.resize(size + kMaskReach, '#');
    Window w;
    w.window.showRead(w.screen, std::string_view(buffer.data(), size));
    EXPECT_EQ(w.window.current(), text.substr(0, LiveWindow::kKept)) << size;
  }
}

TEST(LiveWindow, KeepsItsBuffersOnceGrown) {
  Window w;
  const std::string wide(200, 'w');
  for (int i = 0; i < 3; ++i) w.window.show(w.screen, wide);
  // A set, because the slots change roles with each line: the same three addresses come back in
  // another order.
  const std::set<const char*> buffers = {w.window.older().data(),
                                         w.window.previous().data(),
                                         w.window.current().data()};
  for (int i = 0; i < 10; ++i) {
    // Lengths run from 0 to 180, on both sides of what is kept. The string is gone after this
    // statement, so the views below can only refer to the copy; an empty line still gives its
    // slot's address.
    w.window.show(w.screen, std::string(static_cast<std::size_t>(i * 20), 'n'));
    const std::set<const char*> now = {w.window.older().data(),
                                       w.window.previous().data(),
                                       w.window.current().data()};
    EXPECT_EQ(now, buffers) << i;
  }
}

}  // namespace
}  // namespace talmor
