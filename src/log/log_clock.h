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

// Day-separator step of the main loop, on a "----------" line: the first
// date (row 23, column 12; clears the status row 24), the current date, and
// a new date copied into the report after an empty line. Throws Failure on
// a report write.
void daySeparatorStep(Run& run);
// Time-stamp step of the main loop: a word 2 beginning with a digit becomes
// the last time stamp; the first one is shown at row 23, column 27, with
// "Processing line:" at column 45. Leaves 14 on 0 when it drew.
void timeStampStep(Run& run);
// Toss timing for a "Mail received, errorlevel=" line: reads on to the next
// line whose word 2 holds a ":" (one-digit hours of it get a "0", in the
// line's word 2 too) and writes the "Toss:" line. The line pending flag and
// the in-call flag are left as they are, so a toss on a line handed back by
// a call analysis lets the next pass examine the end line. Throws like
// LogReader::next (EndOfLog: no toss line) and Failure on a report write.
void tossTiming(Run& run);

}  // namespace talmor
