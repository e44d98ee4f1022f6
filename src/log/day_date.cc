/*
 * Turns the two written forms of a date into day numbers and day numbers back into text.
 * readIsoDate cuts its text at fixed places, while dayLineDate first asks isDayLine and then takes
 * the words one after the other with nextWord. Both hand year, month and day to dayNumberOf, which
 * decides whether the date exists, so neither repeats the calendar rules. Unreadable input comes
 * back as nullopt, and the functions share nothing but constant tables.
 */
#include "log/day_date.h"

#include <array>

namespace talmor {
namespace {

constexpr std::string_view kDayLineMark = "----------";
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr",
                                                      "May", "Jun", "Jul", "Aug",
                                                      "Sep", "Oct", "Nov", "Dec"};

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// The value of a text made of digits only (at most 4 of them); -1 for
// anything else.
int digitsValue(std::string_view text) {
  // The cap on length also keeps the value at 9999 or less, so the sum below cannot overflow.
  if (text.empty() || text.size() > 4) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The next word of `line` from `at` on (blanks before it skipped); `at`
// moves past it.
std::string_view nextWord(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  // At the end of the line start equals line.size(), for which substr gives an empty word; callers
  // see a missing word as empty.
  return line.substr(start, at - start);
}

}  // namespace

std::optional<DayNumber> dayNumberOf(int year, int month, int day) {
  // The month is tested before daysInMonth uses it as an index.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  // Days from the civil date, with the year taken to begin in March, so
  // that the leap day is the last day of its year.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  const int shiftedMonth = month > 2 ? month - 3 : month + 9;
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 31 for April (m =
  // 1), 306 for January (m = 10).
  const int dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era is 400 years or 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1996-01-01: era 4, year 395 of it, day 144576, so 584388 + 144576 - 719468 = 9496.
  return era * 146097 + dayOfEra - 719468;
}

std::optional<DayNumber> readIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int year = digitsValue(text.substr(0, 4));
  const int month = digitsValue(text.substr(5, 2));
  const int day = digitsValue(text.substr(8, 2));
  if (year < 0 || month < 0 || day < 0) return std::nullopt;
  return dayNumberOf(year, month, day);
}

std::string isoDate(DayNumber day) {
  // The civil date of a day number (the inverse of dayNumberOf).
  const int z = day + 719468;
  // Division truncates toward zero, so a negative z is moved down first to get the era below it.
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int dayOfEra = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives whole years: day 144576
  // becomes 144480, which gives 395.
  const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int dayOfMonth = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const int month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const int year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  std::string text(10, '0');
  const auto put = [&text](std::size_t at, int width, int value) {
    // Fills from the last digit backwards, so that short values keep leading zeros: 5 in width 2
    // gives "05".
    for (int i = width - 1; i >= 0; --i) {
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, 4, year);
  text[4] = '-';
  put(5, 2, month);
  text[7] = '-';
  put(8, 2, dayOfMonth);
  return text;
}

bool isDayLine(std::string_view line) {
  // A line shorter than the mark yields a shorter substr and fails here, so the index after it is
  // in range.
  return line.substr(0, kDayLineMark.size()) == kDayLineMark &&
         (line.size() == kDayLineMark.size() || line[kDayLineMark.size()] == ' ');
}

std::optional<DayNumber> dayLineDate(std::string_view line) {
  if (!isDayLine(line)) return std::nullopt;
  line = line.substr(0, kDayLineHead);
  std::size_t at = kDayLineMark.size();
  const std::string_view weekday = nextWord(line, at);
  const std::string_view dayWord = nextWord(line, at);
  const std::string_view monthWord = nextWord(line, at);
  std::string_view yearWord = nextWord(line, at);
  bool knownWeekday = false;
  for (const std::string_view name : kWeekdays) knownWeekday = knownWeekday || weekday == name;
  if (!knownWeekday) return std::nullopt;
  int month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (monthWord == kMonths[i]) month = static_cast<int>(i) + 1;
  }
  if (month == 0) return std::nullopt;
  if (dayWord.size() > 2) return std::nullopt;
  const int day = digitsValue(dayWord);
  // One comma goes; "96,," keeps "96," and fails the length test below.
  if (!yearWord.empty() && yearWord.back() == ',') yearWord.remove_suffix(1);
  if (yearWord.size() != 2 && yearWord.size() != 4) return std::nullopt;
  int year = digitsValue(yearWord);
  if (day < 0 || year < 0) return std::nullopt;
  // Goes by the word's length, not its value: "79" is 2079 and "80" is 1980, but "0096" stays year
  // 96.
  if (yearWord.size() == 2) year += year >= 80 ? 1900 : 2000;
  return dayNumberOf(year, month, day);
}

}  // namespace talmor
