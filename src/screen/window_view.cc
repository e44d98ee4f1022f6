/*
 * Writes the changing parts of the Processing Window at fixed rows and columns through the shared
 * TextScreen, whose current colour carries over from one call to the next. While keeping_ is set,
 * messages and figures go to that LastShows with the colour they would have had, and nothing is
 * drawn for them. The line counter is only marked dirty when it changes, and is drawn when the
 * screen calls its painter.
 */
#include "screen/window_view.h"

#include "screen/last_shows.h"
#include "screen/number_format.h"
#include "screen/processing_window.h"
#include "screen/window_layout.h"

namespace talmor {
namespace {

// Must equal the length of " Press a key " in showPrompt, or erasing leaves part of it on the row.
constexpr int kPromptWidth = 13;

}  // namespace

WindowView::WindowView(TextScreen& screen) : screen_(screen) {
  screen_.addPainter(&counter_, window::rowBits(window::kDateRow, window::kDateRow));
  screen_.addPainter(&liveLines_, window::rowBits(window::kFirstLiveRow, window::kLastLiveRow));
}

void WindowView::LineCounter::paint(TextScreen& screen) {
  // Many counts may arrive between two paints; only the latest is written, and an unchanged one
  // costs nothing.
  if (!dirty) return;
  dirty = false;
  screen.locate(23, 61);
  screen.setColour(14, 0);
  screen.write(pictureText(count, "#######"));
  screen.lineEnd();
}

void WindowView::drawFrame(std::string_view version) {
  ProcessingWindow::draw(screen_, version);
}

void WindowView::showStatus(std::string_view text) {
  // A text of 10 characters starts in column 70 and ends in 79. It may have at most 79, which
  // starts in column 1.
  screen_.locate(25, 80 - static_cast<int>(text.size()));
  screen_.setColour(11, 0);
  screen_.write(text);
}

void WindowView::showFirstDate(std::string_view date) {
  if (keeping_ != nullptr) return keeping_->cannotKeep();
  screen_.setColour(14, 0);
  screen_.locate(24, 1);
  screen_.repeat(' ', 80);
  screen_.locate(23, 12);
  screen_.write(date);
  screen_.lineEnd();
}

void WindowView::showFirstTime(std::string_view time) {
  if (keeping_ != nullptr) return keeping_->cannotKeep();
  screen_.setColour(14, 0);
  screen_.locate(23, 27);
  // Seven characters mean a one-digit hour: "9:05:03" becomes "09:05:03".
  if (time.size() == 7) screen_.write("0");
  screen_.write(time);
  screen_.lineEnd();
  screen_.locate(23, 45);
  screen_.write("Processing line:");
  screen_.lineEnd();
}

void WindowView::showLastDateTime(std::string_view date, std::string_view time) {
  screen_.setColour(14, 0);
  screen_.locate(23, 45);
  screen_.write(date);
  screen_.write("  ");
  // With its two-digit hour the time fills columns 60-67, over the line counter's place.
  screen_.locate(23, 60);
  if (time.size() == 7) screen_.write("0");
  screen_.write(time);
}

void WindowView::showMessage(std::span<const std::string_view> pieces) {
  if (keeping_ != nullptr) {
    // Kept with the colour the row is blanked in.
    keeping_->keepMessage(pieces, screen_.attribute());
    // Leaves the same colour as a message drawn directly, since later writes may use it.
    useInk(Ink::Error);
    return;
  }
  screen_.locate(24, 1);
  screen_.repeat(' ', 80);
  screen_.locate(24, 1);
  useInk(Ink::Error);
  for (std::string_view piece : pieces) screen_.write(piece);
}

void WindowView::showPollEndedAbnormally(std::string_view date, std::string_view time) {
  // Set first because showMessage blanks the row in the current colour.
  useInk(Ink::Reading);
  constexpr std::string_view kBlanks = "           ";
  // An 8-character time gets 3 blanks. The test keeps the unsigned subtraction from wrapping when
  // the time is longer than 11.
  const std::string_view gap = kBlanks.substr(0, time.size() < 11 ? 11 - time.size() : 0);
  showMessage({date, gap, time, "  > Poll ended abnormally! <"});
}

void WindowView::keepOnlineTime(ScreenCell cell, double major, double minor) {
  // Set before attribute() is read, so the kept figure carries 2 on 0. The caller has checked that
  // keeping_ is not null.
  screen_.setColour(2, 0);
  keeping_->keepOnlineTime(cell, major, minor, screen_.attribute());
}

void WindowView::keepCost(float costTotal) {
  screen_.setColour(2, 0);
  keeping_->keepCost(costTotal, screen_.attribute());
}

void WindowView::keepLineCount(std::int32_t counter) { keeping_->keepLineCount(counter); }

void WindowView::showAborted() {
  screen_.locate(24, 72);
  screen_.setColour(14, 0);
  screen_.write(" ABORTED!");
}

void WindowView::showWriting() {
  screen_.locate(24, 69);
  screen_.setColour(3, 0);
  screen_.write("  Writing...");
  screen_.locate(24, 80);
}

void WindowView::showCompleted() {
  // Same column and length as "  Writing...", so it covers that text completely.
  screen_.locate(24, 69);
  screen_.setColour(3, 0);
  screen_.write("  Completed!");
}

void WindowView::showPrompt() {
  screen_.setColour(17, 7);  // blinking blue on light grey
  screen_.locate(25, 1);
  screen_.write(" Press a key ");
  screen_.setColour(0, 0);
  screen_.locate(25, 80);
}

void WindowView::erasePrompt() {
  screen_.setColour(7, 0);
  screen_.locate(25, 1);
  screen_.repeat(' ', kPromptWidth);
}

void WindowView::showAbortedAtPrompt() {
  showAborted();
  erasePrompt();
  // Comes last, as both calls before it move the cursor; the colour stays 7 on 0 from erasePrompt.
  screen_.locate(24, 1);
}

}  // namespace talmor
