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

}  // namespace
}  // namespace talmor
