// LogClock: the dates and times of the log as the reading meets them.
#pragma once

#include <string>
#include <string_view>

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
};

}  // namespace talmor
