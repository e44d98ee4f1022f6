/*
 * Formats the host's local time as fixed-width text. Each method reads the clock anew through
 * localNow, so two calls may fall on either side of a second or of midnight.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace talmor {
namespace {

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string SystemClock::date() const {
  const std::tm local = localNow();
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900: 11 and 99 give month 12 of 1999.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1,
                local.tm_mday, (local.tm_year + 1900) % 10000);
  return text;
}

std::string SystemClock::time() const {
  const std::tm local = localNow();
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour,
                local.tm_min, local.tm_sec);
  return text;
}

std::string SystemClock::moment() const {
  const std::tm local = localNow();
  const long offset = local.tm_gmtoff;  // seconds east of UTC
  // The sign is written apart: -12600 seconds gives 210 minutes, so -03:30, where signed division
  // would put a minus in both fields.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                (local.tm_year + 1900) % 10000, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

}  // namespace talmor
