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

namespace talmor {

struct Run;

// Day-separator step of the main loop: first date, current date, day lines
// copied into the report.
void daySeparatorStep(Run& run);
// Time-stamp step of the main loop: last and first time stamp, row 23.
void timeStampStep(Run& run);
// Toss timing for a "Mail received, errorlevel=" line: reads on to the next
// time-stamped line and writes the "Toss:" line. Throws like LogReader::next.
void tossTiming(Run& run);

}  // namespace talmor
