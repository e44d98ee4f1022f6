/*
 * Checks LogDates against tables of good and bad texts and then against a whole century of
 * generated dates. In the tables a null `iso` means that the text must be refused, and the input
 * is printed with a failure since one loop runs all rows. The century test works through readDate
 * alone, comparing numbers instead of ISO text.
 */
#include "analysis/log_dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace talmor {
namespace {

// The good rows include the edges of the two-digit years (79 is 2079, 80 is 1980) and leap days;
// the bad ones include a three-digit year, a second comma and a word too many.
TEST(LogDates, DayLineDatesInIsoForm) {
  const struct {
    const char* text;
    const char* iso;  // nullptr: no date
  } cases[] = {
      {"Mon 01 Jan 96,", "1996-01-01"},
      {"Mon 01 Jan 1996,", "1996-01-01"},
      {"Mon 01 Jan 96", "1996-01-01"},
      {"Fri 25 Dec 2026,", "2026-12-25"},
      {"Sat 01 Jan 00,", "2000-01-01"},
      {"Tue 31 Dec 79,", "2079-12-31"},
      {"Mon 01 Jan 80,", "1980-01-01"},
      {"Wed 29 Feb 96,", "1996-02-29"},
      {"Tue 29 Feb 00,", "2000-02-29"},  // 2000 is a leap year
      {"Thu 9 mar 95,", "1995-03-09"},  // one digit, any case
      {"Xyz 09 SEP 95,", "1995-09-09"},  // the weekday is not checked
      {"Thu 29 Feb 1900,", nullptr},  // 1900 is not
      {"Thu 29 Feb 95,", nullptr},
      {"Fri 31 Apr 95,", nullptr},
      {"Mon 00 Jan 96,", nullptr},
      {"Mon 32 Jan 96,", nullptr},
      {"Mon 01 Jax 96,", nullptr},
      {"Mon 01 Jan 196,", nullptr},
      {"Mon 01 Jan 19960,", nullptr},
      {"Mon 01 Jan 9a,", nullptr},
      {"Mon 001 Jan 96,", nullptr},
      {"Mon 01 Jan 96,,", nullptr},
      {"Mon 01 Jan", nullptr},
      {"01 Jan 96, FD", nullptr},
      {"Mon 01 Jan 96, FD", nullptr},
      {"Mon -1 Jan 96,", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> iso = LogDates::isoDate(c.text);
    if (c.iso == nullptr) {
      EXPECT_FALSE(iso.has_value()) << c.text << ": " << iso.value_or("");
    } else {
      // "(none)" takes the place of a missing value, so a wrongly refused text fails the
      // comparison instead of reading an empty optional.
      EXPECT_EQ(iso.value_or("(none)"), c.iso) << c.text;
    }
  }
}

// The text overload passes the date it has read to the CalendarDate overload, so both run here. A
// good time with an unreadable date gives nothing, and the reverse too.
TEST(LogDates, TimeStampsWithTheirDateInIsoForm) {
  const struct {
    const char* date;
    const char* time;
    const char* iso;  // nullptr: none
  } cases[] = {
      {"Mon 01 Jan 96,", "0:09:31", "1996-01-01T00:09:31"},
      {"Mon 01 Jan 96,", "00:09:31", "1996-01-01T00:09:31"},
      {"Sun 31 Dec 95,", "23:59:59", "1995-12-31T23:59:59"},
      {"Mon 01 Jan 2024,", "12:00:00", "2024-01-01T12:00:00"},
      {"Mon 01 Jan 96,", "24:00:00", nullptr},
      {"Mon 01 Jan 96,", "12:60:00", nullptr},
      {"Mon 01 Jan 96,", "12:00:60", nullptr},
      {"Mon 01 Jan 96,", "12:00", nullptr},
      {"Mon 01 Jan 96,", "123:00:00", nullptr},
      {"Mon 01 Jan 96,", "12:00:00x", nullptr},
      {"Mon 01 Jan 96,", "1a:00:00", nullptr},
      {"Mon 01 Jan 96,", "12.00.00", nullptr},
      {"Mon 01 Jan 96,", "", nullptr},
      {"", "12:00:00", nullptr},  // a time before any day line
      {"Mon 32 Jan 96,", "12:00:00", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> iso = LogDates::isoDateTime(c.date, c.time);
    if (c.iso == nullptr) {
      EXPECT_FALSE(iso.has_value()) << c.date << " " << c.time << ": " << iso.value_or("");
    } else {
      EXPECT_EQ(iso.value_or("(none)"), c.iso) << c.date << " " << c.time;
    }
  }
}

// Every day of the years 1980-2079 in two-digit form reads back as itself.
TEST(LogDates, EveryDayOfTheCenturyReadsBack) {
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int days = 0;
  for (int year = 1980; year <= 2079; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        char text[64];
        // The weekday is "Mon" throughout, as readDate does not check it. 2005 is written "05" and
        // must come back as 2005.
        std::snprintf(text, sizeof text, "Mon %02d %s %02d,", day, kMonths[month - 1],
                      year % 100);
        const std::optional<CalendarDate> date = LogDates::readDate(text);
        // Refused days, such as 31 Apr, are skipped without a failure; the total after the loops
        // shows whether too few or too many were refused.
        if (!date) continue;
        ++days;
        EXPECT_EQ(date->year, year) << text;
        EXPECT_EQ(date->month, month) << text;
        EXPECT_EQ(date->day, day) << text;
      }
    }
  }
  // The 25 leap years run from 1980 to 2076, which makes 36525 days.
  EXPECT_EQ(days, 365 * 100 + 25);  // 2000 is a leap year, no other century year lies here
}

}  // namespace
}  // namespace talmor
