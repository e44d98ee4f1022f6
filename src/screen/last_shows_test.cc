// Shows kept and shown at once leave the window as showing them one by one
// does, where kept() says so: byte totals in runs across the steps of their
// unit. (The counts of a stretch kept on other figures are tried in
// analysis/stretch_summary_test.cc.)
#include "screen/last_shows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_screen.h"
#include "screen/figure_cells.h"
#include "screen/window_view.h"
#include "support/picture_bytes.h"

namespace talmor {
namespace {

TEST(LastShows, ByteTotalsAcrossTheStepsOfTheirUnitAreKeptAsRuns) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> totals;
    bool kept;
  } cases[] = {
      {"kilobytes to megabytes", {9'000'000, 10'300'000, 10'400'000, 200'000'000}, true},
      {"down a step and up again", {10'300'000, 9'000'000, 9'100'000, 10'300'000}, true},
      {"more runs than the steps", {9'000'000, 10'300'000, 9'000'000, 10'300'000, 9'000'000}, false},
      {"past what the cell holds", {9'000'000, 900'000'000'000'000'000}, false},
  };
  for (const Case& c : cases) {
    TextScreen direct;
    WindowView directView(direct);
    TextScreen kept;
    WindowView keptView(kept);
    LastShows shows;
    shows.begin();
    keptView.keepShowsIn(&shows);
    int ink = 3;
    for (std::int64_t total : c.totals) {
      // Each in a colour of its own, as the line before it leaves.
      for (WindowView* view : {&directView, &keptView}) {
        view->screen().setColour(ink, 0);
        view->showBytes(Direction::Sent, 3, total);
      }
      ++ink;
    }
    keptView.keepShowsIn(nullptr);
    EXPECT_EQ(shows.kept(), c.kept) << c.what;
    if (!c.kept) continue;
    shows.showOn(keptView);
    EXPECT_TRUE(pictureBytes(kept) == pictureBytes(direct)) << c.what;
  }
}

// A cell named by a slot is kept as it is without one, from its first show
// on: the same kept(), the same window once shown.
TEST(LastShows, ACellNamedByASlotIsKeptAsWithoutOne) {
  struct Show {
    enum { Bytes, Rate, Online, Cost } what;
    double value;
    double second = 0;
  };
  struct Case {
    const char* what;
    std::vector<Show> shows;
  } cases[] = {
      {"byte totals across a step, and back",
       {{Show::Bytes, 9'000'000}, {Show::Bytes, 10'300'000}, {Show::Bytes, 9'100'000}}},
      {"byte totals past their steps", {{Show::Bytes, 1}, {Show::Bytes, 9e17}}},
      // Past 9999 a rate's text is longer than its cell.
      {"rates that grow longer", {{Show::Rate, 12}, {Show::Rate, 9999}, {Show::Rate, 15000}}},
      {"rates that grow shorter", {{Show::Rate, 15000}, {Show::Rate, 12}}},
      {"a rate below 0", {{Show::Rate, 5}, {Show::Rate, -3}, {Show::Rate, 7}}},
      {"on-line times", {{Show::Online, 3, 7}, {Show::Online, 45, 59}, {Show::Online, 1234, 0}}},
      {"an on-line time written piece by piece", {{Show::Online, 3, 7}, {Show::Online, 4, 99.7}}},
      {"costs from nothing", {{Show::Cost, 0}, {Show::Cost, 250}, {Show::Cost, 1e9}}},
      {"a cost back to nothing", {{Show::Cost, 250}, {Show::Cost, 0}}},
      {"everything in turn",
       {{Show::Rate, 40}, {Show::Bytes, 5000}, {Show::Cost, 10}, {Show::Online, 1, 2},
        {Show::Bytes, 20'000'000}, {Show::Rate, 41}, {Show::Online, 2, 3}, {Show::Cost, 30}}},
  };
  const ScreenCell bytesCell = cells::bytesSentCell(2);
  const ScreenCell rateCell = cells::rateSentCell(2);
  for (const Case& c : cases) {
    TextScreen byCell;
    TextScreen bySlot;
    LastShows cellShows;
    LastShows slotShows;
    float rate = 0;
    std::uint8_t ink = 3;
    for (LastShows* shows : {&cellShows, &slotShows}) shows->begin();
    for (const Show& show : c.shows) {
      ++ink;
      switch (show.what) {
        case Show::Bytes:
          cellShows.keepByteTotal(bytesCell, static_cast<std::int64_t>(show.value), ink);
          slotShows.keepByteTotal(bytesCell, static_cast<std::int64_t>(show.value), ink, 1);
          break;
        case Show::Rate:
          rate = static_cast<float>(show.value);
          cellShows.keepCount(rateCell, rate, &rate, false, ink);
          slotShows.keepCount(rateCell, rate, &rate, false, ink, 2);
          break;
        case Show::Online:
          cellShows.keepOnlineTime(cells::kPollerOnline, show.value, show.second, ink);
          slotShows.keepOnlineTime(cells::kPollerOnline, show.value, show.second, ink, 3);
          break;
        case Show::Cost:
          cellShows.keepCost(static_cast<float>(show.value), ink);
          slotShows.keepCost(static_cast<float>(show.value), ink, 4);
          break;
      }
    }
    EXPECT_EQ(slotShows.kept(), cellShows.kept()) << c.what;
    EXPECT_EQ(slotShows.shown(), cellShows.shown()) << c.what;
    WindowView cellView(byCell);
    WindowView slotView(bySlot);
    cellShows.showOn(cellView);
    slotShows.showOn(slotView);
    EXPECT_TRUE(pictureBytes(bySlot) == pictureBytes(byCell)) << c.what;
  }
}

}  // namespace
}  // namespace talmor
