// WindowView: the Processing Window as the reading changes it. Every row,
// column and colour that the reading writes on the window is named here:
// the live log rows and the line counter (kept aside and painted when the
// screen matters, see DeferredPainter), the figures in their cells, the
// dates and times of row 23, the message row 24, the status line and the
// prompt of row 25, and the endings "ABORTED!", "Writing..." and
// "Completed!".
//
// The figures and messages are written in the current colour where the
// window has always taken it from the step before (see useInk); each
// operation says which colour it leaves. Nothing here throws but the cell
// lookups of a class (Failure{9}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/text_screen.h"
#include "screen/figure_cells.h"
#include "screen/live_window.h"

namespace talmor {

// The colours the reading sets before it writes.
enum class Ink {
  Reading,       // 2 on 0: what every line read leaves
  Error,         // 12 on 0: error counts and messages
  Rejects,       // foreground 11, background as it is
  Connects,      // foreground 10, background as it is
};

class WindowView {
 public:
  // Registers the line counter and the live log rows as painters of the
  // screen, which must outlive the view.
  explicit WindowView(TextScreen& screen);
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  TextScreen& screen() { return screen_; }
  // The last three lines read (the live log rows).
  const LiveWindow& liveLines() const { return liveLines_; }
  LiveWindow& liveLines() { return liveLines_; }

  // Rows 1-23 as drawn at start-up (ProcessingWindow), the version text in
  // row 1. Leaves 1 on 0, the cursor at 24, 1.
  void drawFrame(std::string_view version);
  // The status text right-aligned on row 25 (ending in column 79) in
  // 11 on 0.
  void showStatus(std::string_view text);

  // The line counter moved on to `counter` (row 23, columns 61-67).
  void showLineCount(std::int32_t counter) {
    counter_.count = counter;
    counter_.dirty = true;
    screen_.markDeferred();
  }
  // A line read, the counter at `counter`: the live log rows move up and
  // the line comes in at the bottom. `text` is a line of the reader's
  // buffer (see LiveWindow::showRead). Leaves 2 on 0.
  void showLineRead(std::int32_t counter, std::string_view text) {
    showLineCount(counter);
    liveLines_.showRead(screen_, text);
    screen_.setColour(2, 0);
  }

  // The first date of the log at 23, 12 in 14 on 0, after the message row
  // was blanked; the cursor then at 24, 1.
  void showFirstDate(std::string_view date);
  // The first time stamp at 23, 27 (a "0" before a one-digit hour) and
  // "Processing line:" at 23, 45, in 14 on 0.
  void showFirstTime(std::string_view time);
  // The last date at 23, 45 and the last time at 23, 60 in 14 on 0, when
  // the reading is done.
  void showLastDateTime(std::string_view date, std::string_view time);

  void useInk(Ink ink) {
    switch (ink) {
      case Ink::Reading: screen_.setColour(2, 0); break;
      case Ink::Error: screen_.setColour(12, 0); break;
      case Ink::Rejects: screen_.setForeground(11); break;
      case Ink::Connects: screen_.setForeground(10); break;
    }
  }

  // The figures; see figure_cells.h for the colour each leaves.
  void showCount(ScreenCell cell, double value) { talmor::showCount(screen_, cell, value); }
  void showByteTotal(ScreenCell cell, std::int64_t total) {
    talmor::showByteTotal(screen_, cell, total);
  }
  void showFileCount(ScreenCell cell, double value) {
    talmor::showFileCount(screen_, cell, value);
  }
  void showOnlineTime(ScreenCell cell, double major, double minor) {
    talmor::showOnlineTime(screen_, cell, major, minor);
  }
  void showCost(float costTotal) { talmor::showCost(screen_, costTotal); }

  // A message on row 24: the row blanked in the current colour, then the
  // pieces one after another from column 1 in 12 on 0, which stays.
  void showMessage(std::initializer_list<std::string_view> pieces);

  // " ABORTED!" at 24, 72 in 14 on 0.
  void showAborted();
  // "  Writing..." at 24, 69 in 3 on 0, the cursor at 24, 80.
  void showWriting();
  // "  Completed!" at 24, 69 in 3 on 0.
  void showCompleted();

  // " Press a key " on row 25 in blinking blue on light grey, the cursor
  // at 25, 80 in 0 on 0, for the wait of the error pause.
  void showPrompt();
  // The prompt blanked in 7 on 0.
  void erasePrompt();
  // Esc at the pause: " ABORTED!", the prompt blanked, the cursor at 24, 1.
  void showAbortedAtPrompt();

 private:
  // The line counter of row 23, columns 61-67, in 14 on 0.
  struct LineCounter : DeferredPainter {
    void paint(TextScreen& screen) override;
    std::int32_t count = 0;
    bool dirty = false;
  };

  TextScreen& screen_;
  LineCounter counter_;
  LiveWindow liveLines_;
};

}  // namespace talmor
