// LogClock: the dates and times of the log as the reading meets them.
#pragma once

#include <string>
#include <string_view>

#include "platform/field_list.h"

namespace talmor {

struct LogClock {
  // A line's word 2 is a time stamp when it begins with a digit.
  static bool isTimeStamp(std::string_view word) {
    return !word.empty() && word[0] >= '0' && word[0] <= '9';
  }
  // A line's word 2 kept as the last time stamp when it is one; returns
  // whether it is. Inline and without the library's compare: it runs for
  // every line, and the stamp is mostly the one already kept (7 or 8
  // characters).
  bool keepTimeStamp(std::string_view word) {
    if (!isTimeStamp(word)) return false;
    if (lastTimeStamp.size() == word.size()) {
      std::size_t i = 0;
      while (i < word.size() && lastTimeStamp[i] == word[i]) ++i;
      if (i == word.size()) return true;
    }
    lastTimeStamp.assign(word);
    return true;
  }

  std::string firstDate;
  bool firstDateSeen = false;
  std::string currentDate;
  std::string lastDateWritten;
  std::string firstTimeStamp;
  bool firstTimeSeen = false;
  std::string lastTimeStamp;  // HH:MM:SS, or 7 characters for a 1-digit hour
  // The date current when the first and the last time stamp were read
  // (empty before any day line): the time stamps' own dates, also where a
  // day line came after them.
  std::string firstTimeDate;
  std::string lastTimeDate;
  // A day line has come since lastTimeDate was set: the next time stamp
  // takes the current date.
  bool dateMoved = false;

  // Dates are words 2-5 of a day line joined by 3 blanks; time stamps are
  // words: each no longer than the log read, and a date 3 more.
  template <class Self, class Visitor>
  static void fields(Self& c, Visitor& v) {
    constexpr field::Text kDate{.more = 3};
    constexpr field::Text kWord{};
    v("first_date_text", c.firstDate, kDate);
    v("first_date_seen", c.firstDateSeen, field::Any{});
    v("last_date_text", c.currentDate, kDate);
    v("last_date_written", c.lastDateWritten, kDate);
    v("first_time_text", c.firstTimeStamp, kWord);
    v("first_time_seen", c.firstTimeSeen, field::Any{});
    v("last_time_text", c.lastTimeStamp, kWord);
    v("first_time_date", c.firstTimeDate, kDate);
    v("last_time_date", c.lastTimeDate, kDate);
    v("date_moved", c.dateMoved, field::Any{});
  }
};

}  // namespace talmor
