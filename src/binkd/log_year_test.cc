#include "binkd/log_year.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace talmor {
namespace {

TEST(LogYear, TheLastLineTakesTheModificationYearOrTheOneBefore) {
  struct Case {
    std::vector<std::pair<int, int>> lines;  // month, day
    CivilDate modified;
    int lastYear;
    int firstYear;
  };
  const Case cases[] = {
      // Within one year.
      {{{3, 1}, {3, 2}, {4, 30}}, {2026, 5, 1}, 2026, 2026},
      // Changed on the day of its last line.
      {{{12, 25}}, {2026, 12, 25}, 2026, 2026},
      // Across New Year: the months run backwards once.
      {{{12, 30}, {12, 31}, {1, 1}, {1, 2}}, {2027, 1, 3}, 2027, 2026},
      // Its last line lies after the day it was changed: last year's.
      {{{12, 30}, {12, 31}}, {2027, 1, 3}, 2026, 2026},
      // Two New Years.
      {{{11, 1}, {2, 1}, {12, 1}, {1, 5}}, {2030, 6, 1}, 2030, 2028},
      // No line at all.
      {{}, {2026, 7, 7}, 2026, 2026},
  };
  for (const Case& c : cases) {
    YearScan scan;
    for (const auto& [month, day] : c.lines) scan.see(month, day);
    const int last = scan.lastYear(c.modified);
    EXPECT_EQ(last, c.lastYear);
    EXPECT_EQ(scan.firstYear(last), c.firstYear);
    // Reading forwards from the first year ends at the last one.
    YearTrack track;
    track.start(scan.firstYear(last));
    int year = track.year();
    for (const auto& line : c.lines) year = track.yearOf(line.first);
    EXPECT_EQ(year, c.lastYear);
  }
}

TEST(LogYear, CalendarDays) {
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(daysFromCivil(2027, 1, 1) - daysFromCivil(2026, 12, 31), 1);
  EXPECT_EQ(daysFromCivil(2024, 3, 1) - daysFromCivil(2024, 2, 28), 2);  // leap year
  EXPECT_EQ(std::string(weekdayName(weekdayOf(2026, 12, 25))), "Fri");
  EXPECT_EQ(std::string(weekdayName(weekdayOf(1996, 1, 1))), "Mon");
  EXPECT_EQ(std::string(weekdayName(weekdayOf(1969, 12, 31))), "Wed");
}

}  // namespace
}  // namespace talmor
