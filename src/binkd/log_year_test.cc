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

// A file scanned in pieces, each piece on its own and then joined in
// order, gives what the scan of the whole gives, wherever it is cut.
TEST(LogYear, PiecesJoinedAreTheWhole) {
  const std::vector<std::vector<std::pair<int, int>>> logs = {
      {{12, 30}, {12, 31}, {1, 1}, {1, 2}},
      {{11, 1}, {2, 1}, {12, 1}, {1, 5}, {1, 5}, {3, 9}},
      {{5, 5}},
      {},
  };
  for (const auto& lines : logs) {
    YearScan whole;
    for (const auto& [month, day] : lines) whole.see(month, day);
    // Every cut into three pieces, empty ones too.
    for (std::size_t first = 0; first <= lines.size(); ++first) {
      for (std::size_t second = first; second <= lines.size(); ++second) {
        YearScan pieces[3];
        for (std::size_t i = 0; i < lines.size(); ++i) {
          pieces[i < first ? 0 : i < second ? 1 : 2].see(lines[i].first, lines[i].second);
        }
        YearScan joined;
        for (const YearScan& piece : pieces) joined.join(piece);
        EXPECT_EQ(joined.any(), whole.any()) << first << " " << second;
        EXPECT_EQ(joined.wraps(), whole.wraps()) << first << " " << second;
        EXPECT_EQ(joined.lastMonth(), whole.lastMonth()) << first << " " << second;
        EXPECT_EQ(joined.lastDay(), whole.lastDay()) << first << " " << second;
      }
    }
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

TEST(LogYear, DaysInMonth) {
  const struct {
    int year, month, days;
  } cases[] = {
      {2024, 2, 29}, {2027, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2100, 2, 28},
      {2027, 1, 31}, {2027, 4, 30}, {2027, 12, 31}, {2027, 0, 0},  {2027, 13, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

}  // namespace
}  // namespace talmor
