// LogClock: the dates and times of the log as the reading meets them.
#pragma once

#include <string>

namespace talmor {

struct LogClock {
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
