/*
 * Calendar arithmetic on plain integers, with no time zone involved; weekdayOf builds on
 * daysFromCivil.
 */
#include "binkd/log_year.h"

namespace talmor {

std::int64_t daysFromCivil(int year, int month, int day) {
  // Years run from March here, so the leap day falls at the end of one.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // March 1 gives 0, January 1 gives (153 * 10 + 2) / 5 = 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int weekdayOf(int year, int month, int day) {
  const std::int64_t days = daysFromCivil(year, month, day);
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

const char* weekdayName(int weekday) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return weekday >= 0 && weekday < 7 ? kNames[weekday] : "???";
}

}  // namespace talmor
