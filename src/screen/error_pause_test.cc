/*
 * Runs the error pause against a real TextScreen and a scripted console, then checks what is left
 * in the flags, the cells, the cursor and the colour. The prompt is gone once the wait returns, so
 * a console subclass copies row 25 at the moment the key is asked for. The abort is checked
 * through its exception and the screen it leaves.
 */
#include "screen/error_pause.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/run_end.h"
#include "platform/text_screen.h"
#include "screen/window_view.h"
#include "support/scripted_console.h"

namespace talmor {
namespace {

std::string rowText(TextScreen& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  return text;
}

// Notes what row 25 shows while the key is awaited.
class WatchingConsole : public ScriptedConsole {
 public:
  explicit WatchingConsole(TextScreen& screen) : screen_(screen) {}
  // The copy has to be taken before the key is handed back, since wait() then erases the prompt;
  // the base class still supplies the key.
  int waitKey() override {
    prompt = rowText(screen_, 25, 1, 13);
    promptAttribute = screen_.attrAt(25, 1);
    cursorRow = screen_.row();
    cursorColumn = screen_.column();
    return ScriptedConsole::waitKey();
  }
  std::string prompt;
  std::uint8_t promptAttribute = 0;
  int cursorRow = 0;
  int cursorColumn = 0;

 private:
  TextScreen& screen_;
};

TEST(ErrorPause, AlertBeepsAndWaitsByTheFlags) {
  struct Case {
    int beep;
    int pause;
    int bells;
    // The row {2, -1, 0, 0} pins that a flag is on at the value 1 alone; a test for non-zero would
    // ring and wait there.
    int waits;
  } cases[] = {{1, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}, {2, -1, 0, 0}};
  for (const Case& c : cases) {
    TextScreen screen;
    ScriptedConsole console;
    int beep = c.beep;
    int pause = c.pause;
    WindowView view(screen);
    ErrorPause(view, console, pause, beep).alert();
    EXPECT_EQ(console.bells, c.bells) << c.beep << "," << c.pause;
    EXPECT_EQ(console.waits, c.waits) << c.beep << "," << c.pause;
  }
}

TEST(ErrorPause, KeysAtTheWait) {
  struct Case {
    int key;
    int pauseAfter;
    int beepAfter;
  } cases[] = {{'p', 0, 0}, {'P', 0, 0}, {'b', 1, 0}, {'B', 1, 0},
               {kPlainKey, 1, 1}, {'x', 1, 1}, {1059, 1, 1}};
  for (const Case& c : cases) {
    TextScreen screen;
    const std::string status = "Processing Log... somewhere";
    screen.locate(25, 1);
    screen.write(status);
    WatchingConsole console(screen);
    console.waitKeys = {c.key};
    int pause = 1;
    int beep = 1;
    WindowView view(screen);
    ErrorPause(view, console, pause, beep).wait();
    EXPECT_EQ(pause, c.pauseAfter) << c.key;
    EXPECT_EQ(beep, c.beepAfter) << c.key;

    EXPECT_EQ(console.prompt, " Press a key ");
    EXPECT_EQ(console.promptAttribute, 241);
    EXPECT_EQ(console.cursorRow, 25);
    EXPECT_EQ(console.cursorColumn, 80);

    // The prompt covers columns 1 to 13, so the erase blanks just those: of the status, "g.."
    // survives in columns 14 to 16.
    EXPECT_EQ(rowText(screen, 25, 1, 16), std::string(13, ' ') + status.substr(13, 3));
    EXPECT_EQ(screen.attrAt(25, 13), makeAttribute(7, 0));
    EXPECT_EQ(screen.attribute(), makeAttribute(7, 0));
  }
}

TEST(ErrorPause, EscAborts) {
  TextScreen screen;
  ScriptedConsole console;
  console.waitKeys = {kEscape};
  int pause = 1;
  int beep = 1;
  WindowView view(screen);
  EXPECT_THROW(ErrorPause(view, console, pause, beep).wait(), Aborted);
  EXPECT_EQ(rowText(screen, 24, 72, 80), " ABORTED!");
  EXPECT_EQ(screen.attrAt(24, 73), makeAttribute(14, 0));
  EXPECT_EQ(rowText(screen, 25, 1, 13), std::string(13, ' '));
  EXPECT_EQ(screen.attrAt(25, 1), makeAttribute(7, 0));
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  // Esc throws out of the switch before either flag is touched, so both keep their 1.
  EXPECT_EQ(pause, 1);
  EXPECT_EQ(beep, 1);
}

}  // namespace
}  // namespace talmor
