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

}  // namespace talmor
