// The counts of a stretch kept on a chunk's thread's figures (far above 0)
// and shown with the run's leave the window as showing them one by one
// does, where kept() says so.
#include "analysis/stretch_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/statistics.h"
#include "platform/text_screen.h"
#include "screen/last_shows.h"
#include "screen/window_view.h"
#include "support/picture_bytes.h"

namespace talmor {
namespace {

// Count shows as the operations make them: a cell of two figures, shows
// made only for some values.
void showCounts(WindowView& view, Statistics& s) {
  s.pollerErrors += 1;
  view.showPollerErrors(s.pollerErrors);
  s.pollerHandshakeFailures += 1;
  view.showHandshakeFailures(CallSide::Incoming, s.pollerHandshakeFailures);
  s.pollerErrors += 1;
  view.showPollerErrors(s.pollerErrors);
  s.otherErrors += 1;
  view.showErrorLineCounts(true, s.txFileErrors, s.rxFileErrors, s.otherErrors);
  s.txOtherFiles += 1;
  view.showOtherFiles(Direction::Sent, s.txOtherFiles);
  view.showOtherFiles(Direction::Received, s.rxOtherFiles);
  s.rxFileErrors += 1;
  view.showFileErrors(Direction::Received, s.rxFileErrors);
  s.otherErrors += 1;
  view.showErrorLineCounts(false, s.txFileErrors, s.rxFileErrors, s.otherErrors);
}

TEST(StretchSummary, CountsKeptOnTheThreadsFiguresAreShownWithTheRunsFigures) {
  struct Case {
    const char* what;
    Statistics base;
    bool kept;
  } cases[] = {
      {"from 0", Statistics{}, true},
      {"a cell of two figures past 99", Statistics{.pollerErrors = 98, .pollerHandshakeFailures = 7},
       true},
      {"other files and file errors before", Statistics{.txFileErrors = 4, .rxOtherFiles = 12},
       true},
      // The handshake failures past their cell's picture, in the cell of
      // the poller errors: the end of that text would stand.
      {"a cell's other figure longer",
       Statistics{.pollerErrors = 10, .pollerHandshakeFailures = 20000}, false},
      // A count shown at 0 or below where the stretch's was not: not kept.
      {"other errors below 0", Statistics{.otherErrors = -3}, false},
      {"other errors ending at 0", Statistics{.otherErrors = -2}, false},
  };
  for (const Case& c : cases) {
    TextScreen direct;
    WindowView directView(direct);
    Statistics applied = c.base;
    showCounts(directView, applied);

    // The stretch on a chunk's thread: its counts far above 0.
    TextScreen thread;
    WindowView threadView(thread);
    Statistics summed;
    std::vector<float*> summedCounts;
    listCounts(summed, summedCounts);
    for (float* count : summedCounts) *count = StretchSummary::kBase;
    LastShows threadShows;
    threadShows.begin();
    threadView.keepShowsIn(&threadShows);
    showCounts(threadView, summed);
    threadView.keepShowsIn(nullptr);
    std::vector<LastShows::FigureShow> figureShows;
    ASSERT_TRUE(threadShows.figureShows(summedCounts, figureShows)) << c.what;

    // Shown with the run's figures.
    Statistics run = c.base;
    std::vector<float*> runCounts;
    listCounts(run, runCounts);
    TextScreen shown;
    WindowView shownView(shown);
    LastShows shows;
    shows.begin();
    for (const LastShows::FigureShow& show : figureShows) {
      shows.keepFigureShow(show, double(*runCounts[show.figure]) - StretchSummary::kBase,
                           double(*runCounts[show.other]) - StretchSummary::kBase);
    }
    EXPECT_EQ(shows.kept(), c.kept) << c.what;
    if (!c.kept) continue;
    shown.setAttribute(thread.attribute());
    shows.showOn(shownView);
    EXPECT_TRUE(pictureBytes(shown) == pictureBytes(direct)) << c.what;
  }
}

}  // namespace
}  // namespace talmor
