// The years of binkd's log lines, which carry a day and a month only.
//
// The last line of a file takes the year of the file's modification time,
// one less when its month and day lie after the modification time's; going
// back from there, a year less each time the months run backwards (a log
// that crosses New Year). A year given by the user stands for the last
// line's instead. Reading forwards, YearScan gathers what that needs in a
// first look at the file's lines; YearTrack then gives each line its year
// in the reading proper. Nothing here throws or allocates.
#pragma once

#include <cstdint>

#include "platform/field_list.h"

namespace talmor {

// A calendar date; all 0 for none.
struct CivilDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31

  template <class Self, class Visitor>
  static void fields(Self& d, Visitor& v) {
    v("year", d.year, field::Range{0, 9999});
    v("month", d.month, field::Range{0, 12});
    v("day", d.day, field::Range{0, 31});
  }
  // None, or a whole date.
  bool consistent() const {
    const bool none = year == 0 && month == 0 && day == 0;
    return none || (year != 0 && month != 0 && day != 0);
  }
};

// Days since 1970-01-01 of a (proleptic Gregorian) date; negative before.
std::int64_t daysFromCivil(int year, int month, int day);
// The days of month 1-12 in that year (29 for February of a leap year).
int daysInMonth(int year, int month);
// 0 Sunday ... 6 Saturday.
int weekdayOf(int year, int month, int day);
// "Sun" ... "Sat".
const char* weekdayName(int weekday);

// The months of the lines in their order.
class YearScan {
 public:
  void see(int month, int day) {
    if (seen_ && month < lastMonth_) ++wraps_;
    if (!seen_) firstMonth_ = month;
    seen_ = true;
    lastMonth_ = month;
    lastDay_ = day;
  }
  // Adds the scan of the lines that follow these (a file scanned in
  // pieces): as if they had been seen here, one after another.
  void join(const YearScan& later) {
    if (!later.seen_) return;
    if (seen_ && later.firstMonth_ < lastMonth_) ++wraps_;
    if (!seen_) firstMonth_ = later.firstMonth_;
    wraps_ += later.wraps_;
    seen_ = true;
    lastMonth_ = later.lastMonth_;
    lastDay_ = later.lastDay_;
  }
  bool any() const { return seen_; }
  int wraps() const { return wraps_; }
  int lastMonth() const { return lastMonth_; }
  int lastDay() const { return lastDay_; }

  // The year of the last line for a file changed on `modified`.
  int lastYear(const CivilDate& modified) const {
    if (!seen_) return modified.year;
    const bool after = lastMonth_ > modified.month ||
                       (lastMonth_ == modified.month && lastDay_ > modified.day);
    return after ? modified.year - 1 : modified.year;
  }
  // The year of the first line when the last has `last`.
  int firstYear(int last) const { return last - wraps_; }

 private:
  bool seen_ = false;
  int wraps_ = 0;
  int firstMonth_ = 0;
  int lastMonth_ = 0;
  int lastDay_ = 0;
};

// The year of each line, reading forwards from the first line's year.
class YearTrack {
 public:
  void start(int firstYear) {
    year_ = firstYear;
    lastMonth_ = 0;
  }
  int yearOf(int month) {
    if (lastMonth_ != 0 && month < lastMonth_) ++year_;
    lastMonth_ = month;
    return year_;
  }
  int year() const { return year_; }
  int lastMonth() const { return lastMonth_; }
  void resume(int year, int lastMonth) {
    year_ = year;
    lastMonth_ = lastMonth;
  }

 private:
  int year_ = 0;
  int lastMonth_ = 0;
};

}  // namespace talmor
