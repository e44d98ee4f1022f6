// LogDates: the log's date and time texts read as calendar values, for
// outputs that give them in ISO 8601 form beside the text.
//
// A date is the text of a day line's words 2 to 5 ("Mon 01 Jan 96,"): a
// weekday word (not checked against the date), the day of the month (one
// or two digits), the month's English three-letter name (any case) and
// the year with or without its trailing comma, of two digits (80-99 read
// as 1980-1999, 00-79 as 2000-2079) or four. A time is a time stamp
// ("0:10:00", "23:59:59"): one- or two-digit hours 0-23, two-digit minutes
// and seconds 0-59. Anything else, or a day the month does not have, is
// no value. Nothing here allocates except the ISO texts; nothing throws
// but std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talmor {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct LogDates {
  // The date of a day line's date text, if it reads as one.
  static std::optional<CalendarDate> readDate(std::string_view dateText);
  // The time of a time stamp, if it reads as one.
  static std::optional<TimeOfDay> readTime(std::string_view timeText);
  // "1996-01-01" for the date text, or nothing.
  static std::optional<std::string> isoDate(std::string_view dateText);
  // "1996-01-01T00:09:31" for a time stamp and the date current when it was
  // read, or nothing when either does not read.
  static std::optional<std::string> isoDateTime(std::string_view dateText,
                                                std::string_view timeText);
  // The same for a date already read (a date that many time stamps share).
  static std::optional<std::string> isoDateTime(const CalendarDate& date,
                                                std::string_view timeText);
};

}  // namespace talmor
