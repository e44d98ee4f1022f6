// WindowView: the Processing Window as the reading changes it. Every row,
// column and colour that the reading writes on the window is named here:
// the live log rows and the line counter (kept aside and painted when the
// screen matters, see DeferredPainter), the figures in their cells, the
// dates and times of row 23, the message row 24, the status line and the
// prompt of row 25, and the endings "ABORTED!", "Writing..." and
// "Completed!".
//
// The reading names the figure it shows (showRejects, showBytes of a
// direction and speed class, ...); which cell and which colour it has is
// decided here alone, in each operation. Most figures have an ink of their
// own; the figures of a session's progress (polls, callers, an outgoing
// call's file errors) are written in the line's ink, as the window has
// always done: the colour the reading of the current line has left (2 on
// 0 after a plain line, the error ink after an error or note line, the
// pause's 7 on 0 after a pause). Each operation says which colour it
// writes in and leaves. The figures are kept aside and formed when the
// screen matters (DeferredFigures). Nothing here throws but the cell
// lookups of a class outside its scale (Failure{9}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "figures/call_side.h"
#include "figures/file_counts.h"
#include "platform/text_screen.h"
#include "screen/deferred_figures.h"
#include "screen/figure_cells.h"
#include "screen/last_shows.h"
#include "screen/live_window.h"

namespace talmor {

class WindowView {
 public:
  // Registers the line counter and the live log rows as painters of the
  // screen, which must outlive the view.
  explicit WindowView(TextScreen& screen);
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  TextScreen& screen() { return screen_; }
  // From now on the figures, the line counter, the message row and the
  // first date and time go to `shows` (see last_shows.h) rather than onto
  // the screen, their colours worked out here as ever, each count with the
  // figure it was given (the reference); null: onto the screen again.
  void keepShowsIn(LastShows* shows) { keeping_ = shows; }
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
    if (keeping_ != nullptr) return keepLineCount(counter);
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

  // The counts of calls, each in its own ink: successful connects in
  // foreground 10 and rejects in foreground 11 (the background as it is),
  // which stay.
  void showSuccessfulConnects(const float& count) {
    useInk(Ink::Connects);
    showCount(cells::kSuccessfulConnects, count);
  }
  void showRejects(const float& count) {
    useInk(Ink::Rejects);
    showCount(cells::kRejects, count);
  }
  // The error counts in the error ink (12 on 0). Failed calls, password
  // errors and handshake failures leave the reading ink (2 on 0); the
  // others leave the error ink for the message that follows.
  void showFailedCalls(const float& count) {
    useInk(Ink::Error);
    showCount(cells::kFailedCalls, count);
    useInk(Ink::Reading);
  }
  void showPollerErrors(const float& count) {
    useInk(Ink::Error);
    showCount(cells::kPollerErrors, count);
  }
  void showPollingErrors(const float& count) {
    useInk(Ink::Error);
    showCount(cells::kPollingErrors, count);
  }
  void showPasswordErrors(const float& count) {
    useInk(Ink::Error);
    showCount(cells::kPasswordErrors, count);
    useInk(Ink::Reading);
  }
  // The handshake failures of the calls from `side`: an incoming call's
  // count stands where the poller errors stand, an outgoing call's where
  // the polling errors stand.
  void showHandshakeFailures(CallSide side, const float& count) {
    useInk(Ink::Error);
    showCount(side == CallSide::Incoming ? cells::kPollerHandshakeFailures : cells::kPollingErrors,
              count);
    useInk(Ink::Reading);
  }
  void showOtherErrors(const float& count) {
    useInk(Ink::Error);
    showCount(cells::kOtherErrors, count);
  }
  // The counts an error line changes, in the error ink, which stays: the
  // file errors of both directions (those above 0) when the line is about
  // an incomplete file, then the other errors when they are not 0.
  void showErrorLineCounts(bool incompleteFile, const float& txFileErrors,
                           const float& rxFileErrors, const float& otherErrors) {
    useInk(Ink::Error);
    if (incompleteFile) {
      if (txFileErrors > 0) showCount(cells::kTxFileErrors, txFileErrors, true);
      if (rxFileErrors > 0) showCount(cells::kRxFileErrors, rxFileErrors, true);
    }
    if (otherErrors != 0) showCount(cells::kOtherErrors, otherErrors, true);
  }

  // The figures of a session, in the line's ink (which stays), unless
  // said otherwise. An incomplete file of an outgoing call counted as a
  // file error of its direction:
  void showFileErrors(Direction direction, const float& count) {
    showCount(direction == Direction::Sent ? cells::kTxFileErrors : cells::kRxFileErrors, count);
  }
  // The sessions from `side` in a poll class (1-14).
  void showPolls(CallSide side, int pollClass, const float& count) {
    showCount(side == CallSide::Incoming ? cells::pollsInCell(pollClass)
                                         : cells::pollsOutCell(pollClass),
              count);
  }
  // The human callers of a caller class (0-16); class 0 has no cell and
  // shows nothing.
  void showCallers(int callerClass, const float& count) {
    ScreenCell cell{};
    if (cells::callersCell(callerClass, cell)) showCount(cell, count);
  }
  // The bytes of a direction in a poll class; leaves 2 on 0.
  void showBytes(Direction direction, int pollClass, std::int64_t total) {
    const ScreenCell cell = direction == Direction::Sent ? cells::bytesSentCell(pollClass)
                                                         : cells::bytesReceivedCell(pollClass);
    if (keeping_ != nullptr) return keepByteTotal(cell, total);
    talmor::showByteTotal(figures_, cell, total);
  }
  // The transfer rate of a direction in a poll class, in 2 on 0, which
  // stays (the ink of the bytes shown with it).
  void showRate(Direction direction, int pollClass, const float& rate) {
    useInk(Ink::Reading);
    showCount(direction == Direction::Sent ? cells::rateSentCell(pollClass)
                                           : cells::rateReceivedCell(pollClass),
              rate);
  }
  // The files of a kind in a direction, in 2 on 0, which stays.
  void showFileCount(Direction direction, FileCount kind, const float& count) {
    const ScreenCell cell = cells::fileCountCell(direction, kind);
    if (keeping_ != nullptr) return keepFileCount(cell, count, false);
    talmor::showFileCount(figures_, cell, count);
  }
  // The other files of a direction the same way, where they are not 0.
  void showOtherFiles(Direction direction, const float& count) {
    if (count == 0) return;
    const ScreenCell cell = cells::fileCountCell(direction, FileCount::Other);
    if (keeping_ != nullptr) return keepFileCount(cell, count, true);
    talmor::showFileCount(figures_, cell, count);
  }
  // The on-line time of the calls from `side` (the pollers' for incoming
  // calls, the polling's for outgoing ones), in 2 on 0, which stays.
  void showOnlineTime(CallSide side, double major, double minor) {
    const ScreenCell cell =
        side == CallSide::Incoming ? cells::kPollerOnline : cells::kPollingOnline;
    if (keeping_ != nullptr) return keepOnlineTime(cell, major, minor);
    talmor::showOnlineTime(figures_, cell, major, minor);
  }
  // The colour the figures of a complete file (its bytes and rate), of an
  // on-line time and of the cost leave: the reading ink, 2 on 0.
  static constexpr std::uint8_t kFiguresInk = makeAttribute(2, 0);

  // The cost total in hundredths; see figure_cells.h.
  void showCost(float costTotal) {
    if (keeping_ != nullptr) return keepCost(costTotal);
    talmor::showCost(figures_, costTotal);
  }

  // A message on row 24: the row blanked in the current colour, then the
  // pieces one after another from column 1 in 12 on 0, which stays.
  void showMessage(std::initializer_list<std::string_view> pieces) {
    showMessage(std::span<const std::string_view>(pieces.begin(), pieces.size()));
  }
  void showMessage(std::span<const std::string_view> pieces);

  // "Poll ended abnormally!" as the message, after the date and the time
  // (right-aligned in 11 columns), the row blanked in the reading ink.
  void showPollEndedAbnormally(std::string_view date, std::string_view time);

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
  // Shows what a stretch kept (last_shows.h) with the writers.
  friend class LastShows;

  // The colours the figures are written in.
  enum class Ink {
    Reading,   // 2 on 0: what every line read leaves
    Error,     // 12 on 0: error counts and messages
    Rejects,   // foreground 11, background as it is
    Connects,  // foreground 10, background as it is
  };
  void useInk(Ink ink) {
    switch (ink) {
      case Ink::Reading: screen_.setColour(2, 0); break;
      case Ink::Error: screen_.setColour(12, 0); break;
      case Ink::Rejects: screen_.setForeground(11); break;
      case Ink::Connects: screen_.setForeground(10); break;
    }
  }
  // A count (the figure `value`) in the current colour; `shownIf`: a show
  // made only for some values of the figure.
  void showCount(ScreenCell cell, const float& value, bool shownIf = false) {
    if (keeping_ != nullptr) return keepCount(cell, value, shownIf);
    talmor::showCount(figures_, cell, value);
  }
  // The writers' shows of a stretch kept in keeping_, the colour as each
  // writer leaves it (see figure_cells.h); inline where they are many.
  void keepCount(ScreenCell cell, const float& value, bool shownIf) {
    keeping_->keepCount(cell, value, &value, shownIf, screen_.attribute());
  }
  void keepByteTotal(ScreenCell cell, std::int64_t total) {
    keeping_->keepByteTotal(cell, total, screen_.attribute());
    screen_.setColour(2, 0);
  }
  void keepFileCount(ScreenCell cell, const float& value, bool shownIf) {
    screen_.setColour(2, 0);
    keeping_->keepFileCount(cell, value, &value, shownIf, screen_.attribute());
  }
  void keepOnlineTime(ScreenCell cell, double major, double minor);
  void keepCost(float costTotal);
  void keepLineCount(std::int32_t counter);

  // The line counter of row 23, columns 61-67, in 14 on 0.
  struct LineCounter : DeferredPainter {
    void paint(TextScreen& screen) override;
    std::int32_t count = 0;
    bool dirty = false;
  };

  TextScreen& screen_;
  LastShows* keeping_ = nullptr;
  LineCounter counter_;
  LiveWindow liveLines_;
  // Last: when the view ends, the figures are put in while the painters
  // they may meet are still there.
  DeferredFigures figures_{screen_};
};

}  // namespace talmor
