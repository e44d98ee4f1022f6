/*
 * Reads the log's date and time texts into calendar values and writes those as ISO text. readDate
 * splits its text with nextWord and converts the words with digitsValue and monthOf, whose -1 and
 * 0 mean unreadable; readTime cuts at fixed places around the first colon. The ISO functions write
 * no digits until these checks have passed, because putDate and putDigits take their values as
 * they come and write through a bare pointer. Nothing is kept between calls.
 */
#include "analysis/log_dates.h"

namespace talmor {
namespace {

constexpr std::string_view kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The whole number of a word of digits only, or -1.
int digitsValue(std::string_view word) {
  // Four digits at most, so the value stays below 10000 and cannot overflow.
  if (word.empty() || word.size() > 4) return -1;
  int value = 0;
  for (const char c : word) {
    if (!isDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The next word of `text` from `at` on, blanks skipped before it.
std::string_view nextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < text.size() && text[at] != ' ') ++at;
  // At the end of the text this is an empty word, which is how readDate notices a missing or an
  // extra one.
  return text.substr(start, at - start);
}

int monthOf(std::string_view name) {
  if (name.size() != 3) return 0;
  for (int m = 0; m < 12; ++m) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != kMonthNames[m][i]) same = false;
    }
    if (same) return m + 1;
  }
  return 0;
}

// `month` must be 1 to 12, as it indexes the table. 2000 is a leap year by the 400 rule, 1900 is
// not.
int daysIn(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// `value` (not negative) as `width` digits at `at`, leading zeros kept.
void putDigits(int value, int width, char* at) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// YYYY-MM-DD at `at` (10 characters).
void putDate(const CalendarDate& date, char* at) {
  putDigits(date.year, 4, at);
  at[4] = '-';
  putDigits(date.month, 2, at + 5);
  at[7] = '-';
  putDigits(date.day, 2, at + 8);
}

}  // namespace

std::optional<CalendarDate> LogDates::readDate(std::string_view dateText) {
  std::size_t at = 0;
  const std::string_view weekday = nextWord(dateText, at);
  const std::string_view day = nextWord(dateText, at);
  const std::string_view month = nextWord(dateText, at);
  std::string_view year = nextWord(dateText, at);
  if (weekday.empty() || !nextWord(dateText, at).empty()) return std::nullopt;
  // One comma goes; "96,," keeps "96,", whose three characters match neither year length.
  if (!year.empty() && year.back() == ',') year.remove_suffix(1);
  CalendarDate date;
  date.month = monthOf(month);
  date.day = day.size() <= 2 ? digitsValue(day) : -1;
  date.year = year.size() == 2 || year.size() == 4 ? digitsValue(year) : -1;
  // This must come before daysIn, which would index its table with month - 1.
  if (date.month == 0 || date.day < 1 || date.year < 0) return std::nullopt;
  // The length decides, not the value: "96" becomes 1996 and "05" 2005, but "0096" stays 96.
  if (year.size() == 2) date.year += date.year >= 80 ? 1900 : 2000;
  if (date.day > daysIn(date.year, date.month)) return std::nullopt;
  return date;
}

std::optional<TimeOfDay> LogDates::readTime(std::string_view timeText) {
  const std::size_t colon = timeText.find(':');
  // A missing colon gives npos, which also fails here, before the sums below use it.
  if (colon != 1 && colon != 2) return std::nullopt;
  // 6 is the length of ":MM:SS": "0:09:31" has its colon at 1 and 7 characters. The check keeps
  // the substr calls inside the text.
  if (timeText.size() != colon + 6 || timeText[colon + 3] != ':') return std::nullopt;
  TimeOfDay time;
  time.hour = digitsValue(timeText.substr(0, colon));
  time.minute = digitsValue(timeText.substr(colon + 1, 2));
  time.second = digitsValue(timeText.substr(colon + 4, 2));
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 ||
      time.second < 0 || time.second > 59) {
    return std::nullopt;
  }
  return time;
}

std::optional<std::string> LogDates::isoDate(std::string_view dateText) {
  const std::optional<CalendarDate> date = readDate(dateText);
  if (!date) return std::nullopt;
  std::string text(10, '0');
  putDate(*date, text.data());
  return text;
}

std::optional<std::string> LogDates::isoDateTime(std::string_view dateText,
                                                 std::string_view timeText) {
  const std::optional<CalendarDate> date = readDate(dateText);
  if (!date) return std::nullopt;
  return isoDateTime(*date, timeText);
}

std::optional<std::string> LogDates::isoDateTime(const CalendarDate& date,
                                                 std::string_view timeText) {
  const std::optional<TimeOfDay> time = readTime(timeText);
  if (!time) return std::nullopt;
  // Made digit by digit: a node table writes one for every row.
  std::string text = "0000-00-00T00:00:00";
  // The text already has its 19 characters; only the digits and the two dashes are overwritten, so
  // 'T' and the colons stay.
  putDate(date, text.data());
  putDigits(time->hour, 2, text.data() + 11);
  putDigits(time->minute, 2, text.data() + 14);
  putDigits(time->second, 2, text.data() + 17);
  return text;
}

}  // namespace talmor
