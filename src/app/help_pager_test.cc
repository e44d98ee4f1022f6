#include "app/help_pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_screen.h"
#include "support/scripted_console.h"

namespace talmor {
namespace {

struct PageConsole : ScriptedConsole {
  TextScreen* screen = nullptr;
  std::vector<std::size_t> waitsAfter;
  std::vector<std::string> topRows;  // row 1 at each wait
  int waitKey() override {
    waitsAfter.push_back(messages.size());
    std::string row;
    for (int column = 1; column <= 80; ++column) {
      row.push_back(static_cast<char>(screen->charAt(1, column)));
    }
    topRows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    return ScriptedConsole::waitKey();
  }
};

std::vector<std::string> numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// Lines after a first page of `before` lines and a wait: where each later
// wait comes (in message lines handed over), for lists of several lengths.
TEST(HelpPager, WaitsWhereThePageIsFull) {
  const struct {
    int before;  // lines written after the first wait, before the list
    int count;
    std::vector<std::size_t> waits;
  } cases[] = {
      {0, 10, {}},
      {11, 12, {}},         // 23 lines: the page is not full
      {11, 13, {}},         // 24: the last line fills it, nothing follows
      {11, 14, {11 + 13}},  // 23 lines, "more...", then the 24th line on
      {0, 23, {}},
      {0, 24, {}},
      {0, 25, {24}},
      {0, 60, {24, 48}},
  };
  for (const auto& c : cases) {
    TextScreen screen;
    PageConsole console;
    console.screen = &screen;
    HelpPager pager(screen, console);
    pager.wait();
    for (int i = 0; i < c.before; ++i) pager.line("before");
    const std::vector<std::string> lines = numbered(c.count);
    pager.lines(lines);
    std::vector<std::size_t> waits(console.waitsAfter.begin() + 1, console.waitsAfter.end());
    EXPECT_EQ(waits, c.waits) << c.before << " " << c.count;
    std::size_t listed = 0;
    for (const auto& message : console.messages) {
      EXPECT_EQ(message.first, MessageStream::Out);
      if (message.second.starts_with("line ")) {
        EXPECT_EQ(message.second, lines[listed]);
        ++listed;
      }
    }
    EXPECT_EQ(listed, lines.size());
    for (std::size_t wait : waits) {
      EXPECT_EQ(console.messages[wait - 1].second, "more...");
    }
  }
}

// At a later wait the screen's top row holds the first line written after
// the wait before: nothing has scrolled away unread.
TEST(HelpPager, NoLineScrollsAwayUnread) {
  TextScreen screen;
  PageConsole console;
  console.screen = &screen;
  HelpPager pager(screen, console);
  for (int i = 0; i < 23; ++i) pager.line("first page");
  pager.line("more...");
  pager.wait();
  pager.lines(numbered(50));
  ASSERT_EQ(console.topRows.size(), 3u);
  EXPECT_EQ(console.topRows[1], "line 1");
  EXPECT_EQ(console.topRows[2], "line 24");
}

}  // namespace
}  // namespace talmor
