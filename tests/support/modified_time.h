// A file's modification time set to a local date and time, for the runs
// that infer a log's years from it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

namespace talmor {

// Sets the file's modification (and access) time to `hour`:`minute` of the
// local date; a failure fails the test.
inline void setModified(const std::string& path, int year, int month, int day, int hour = 12,
                        int minute = 0) {
  struct tm parts {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  const time_t when = mktime(&parts);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace talmor
