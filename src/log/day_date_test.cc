/*
 * Tests the day number arithmetic, the two readers and the limit on how much of a line is read.
 * The calendar is walked day by day through dayNumberOf, isoDate and readIsoDate, so that each is
 * checked against the others. The readers are then run over tables of accepted and refused texts,
 * with the text printed when a case fails.
 */
#include "log/day_date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace talmor {
namespace {

TEST(DayDate, DayNumbersCountDaysInOrder) {
  EXPECT_EQ(dayNumberOf(1970, 1, 1), 0);
  EXPECT_EQ(dayNumberOf(1969, 12, 31), -1);
  // 2000 is divisible by 400, so it keeps its leap day although it is a century year.
  EXPECT_EQ(dayNumberOf(2000, 3, 1), *dayNumberOf(2000, 2, 29) + 1);
  EXPECT_EQ(dayNumberOf(1996, 1, 1), 9496);
  // Every day from 1900 to 2100 one after the other, read back the same.
  DayNumber expected = *dayNumberOf(1900, 1, 1);
  int checked = 0;
  for (int year = 1900; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        const std::optional<DayNumber> number = dayNumberOf(year, month, day);
        // Days 29 to 31 are tried in every month and skipped where they do not exist. A real date
        // refused by mistake shows up too: the next number is then one ahead of expected, or the
        // final count is short.
        if (!number) continue;
        // ASSERT ends the test at the first mismatch, because one gap would make the days after it
        // fail as well.
        ASSERT_EQ(*number, expected) << year << "-" << month << "-" << day;
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
        ASSERT_EQ(isoDate(*number), iso);
        ASSERT_EQ(readIsoDate(iso), number);
        ++expected;
        ++checked;
      }
    }
  }
  // 1900 and 2100 have no leap day, so 201 * 365 + 49 = 73414.
  EXPECT_EQ(checked, 73414);  // 201 years, 49 of them leap years
}

// The refused texts fail at different steps: "96-01-01" by its length, "1996/01/01" by its
// separators, "+996-01-01" by a sign where a digit must be, and "1996-13-01" or "1900-02-29" only
// in dayNumberOf, as dates that do not exist.
TEST(DayDate, TypedDates) {
  const struct {
    const char* text;
    bool readable;
  } cases[] = {
      {"1996-01-01", true},  {"2079-12-31", true},  {"2000-02-29", true},
      {"0001-01-01", true},  {"9999-12-31", true},  {"1900-02-29", false},
      {"1996-02-30", false}, {"1996-13-01", false}, {"1996-00-10", false},
      {"1996-01-00", false}, {"0000-01-01", false}, {"96-01-01", false},
      {"1996-1-01", false},  {"1996-01-1", false},  {"1996/01/01", false},
      {"1996-01-01 ", false}, {"1996-01-01x", false}, {"", false},
      {"+996-01-01", false}, {"1996-0a-01", false}, {"19960101", false},
  };
  for (const auto& c : cases) {
    const std::optional<DayNumber> day = readIsoDate(c.text);
    EXPECT_EQ(day.has_value(), c.readable) << c.text;
    if (day) {
      EXPECT_EQ(isoDate(*day), c.text);
    }
  }
}

// Several refused lines hold a value that would be fine by itself: "001" is refused for its three
// characters, not its value, and eleven hyphens fail because the character after the tenth is not
// a blank.
TEST(DayDate, DayLinesAsTheLogWritesThem) {
  const struct {
    const char* line;
    const char* date;  // nullptr: no date
  } cases[] = {
      {"----------  Mon 01 Jan 96, FD 2.20.mL", "1996-01-01"},
      {"----------  Sun 31 Dec 79, FD 2.20.mL", "2079-12-31"},
      {"----------  Tue 01 Jan 80, FD", "1980-01-01"},
      {"----------  Sat 29 Feb 00, FD", "2000-02-29"},
      {"----------  Thu 04 Jan 1996, FD", "1996-01-04"},
      {"----------  Thu 04 Jan 2031", "2031-01-04"},
      {"----------  Mon 1 Jan 96, FD", "1996-01-01"},
      {"----------     Mon   01  Jan    96,   FD", "1996-01-01"},
      {"----------  Mon 01 Jan 96, BinkleyTerm 2.60", "1996-01-01"},
      // The weekday must be one, but it is not compared with the date.
      {"----------  Fri 01 Jan 96, FD", "1996-01-01"},
      {"----------  mon 01 Jan 96, FD", nullptr},
      {"----------  Xyz 01 Jan 96, FD", nullptr},
      {"----------  01 Jan 96, FD", nullptr},
      {"----------  Mon 01 Jna 96, FD", nullptr},
      {"----------  Mon 30 Feb 96, FD", nullptr},
      {"----------  Mon 001 Jan 96, FD", nullptr},
      {"----------  Mon 01 Jan 996, FD", nullptr},
      {"----------  Mon 01 Jan 96,, FD", nullptr},
      {"----------  Mon 01 Jan 9a, FD", nullptr},
      {"----------  Mon 01 Jan", nullptr},
      {"----------", nullptr},
      {"-----------  Mon 01 Jan 96, FD", nullptr},
      {" ----------  Mon 01 Jan 96, FD", nullptr},
      {"---------  Mon 01 Jan 96, FD", nullptr},
      {"+  0:09:31  Begin, FrontDoor 2.20.mL, Task 1", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<DayNumber> day = dayLineDate(c.line);
    if (c.date == nullptr) {
      EXPECT_FALSE(day.has_value()) << c.line;
    } else {
      // ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(day.has_value()) << c.line;
      EXPECT_EQ(isoDate(*day), c.date) << c.line;
    }
  }
  EXPECT_TRUE(isDayLine("----------"));
  EXPECT_TRUE(isDayLine("----------  anything"));
  EXPECT_FALSE(isDayLine("-----------"));
  // Only a space ends the mark; a tab does not.
  EXPECT_FALSE(isDayLine("----------\t"));
}

TEST(DayDate, OnlyTheHeadOfALineIsRead) {
  const std::string blanks(kDayLineHead, ' ');
  EXPECT_TRUE(dayLineDate("----------  Mon 01 Jan 96, FD" + blanks).has_value());
  // A date pushed past the head by blanks is not read.
  EXPECT_FALSE(dayLineDate("----------" + blanks + "Mon 01 Jan 96, FD").has_value());
}

}  // namespace
}  // namespace talmor
