// HelpPager: the help's lines written one after the other to the screen
// and handed to the console (standard output), with a wait for a key
// where the screen is full, so that no line scrolls away unread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace talmor {

class Console;
class TextScreen;

class HelpPager {
 public:
  // A page: the lines that stand above the cursor row of a 25-row screen.
  static constexpr int kPageLines = 24;

  HelpPager(TextScreen& screen, Console& console) : screen_(screen), console_(console) {}

  // One line as it stands (its own "more..." included).
  void line(std::string_view text);
  // Waits for a key: any key turns the page. Throws Aborted when a stop
  // signal came during the wait.
  void wait();
  // Lines that follow on from those written: where the page is full and
  // more than one line is still to come, a "more..." line and a wait come
  // first, so that the "more..." stands on the last row but one.
  void lines(std::span<const std::string> texts);

 private:
  TextScreen& screen_;
  Console& console_;
  int sinceWait_ = 0;  // lines written since the start or the last wait
};

}  // namespace talmor
