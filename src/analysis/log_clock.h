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
};

}  // namespace talmor
