#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace talmor {
namespace {

// Whether text has the form of `shape`, where "9" stands for any digit.
bool hasShape(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

TEST(SystemClock, DateAndTimeInTheirForms) {
  const SystemClock clock;
  const std::string date = clock.date();
  ASSERT_TRUE(hasShape(date, "99-99-9999")) << date;
  EXPECT_GE(std::stoi(date.substr(0, 2)), 1);
  EXPECT_LE(std::stoi(date.substr(0, 2)), 12);
  EXPECT_GE(std::stoi(date.substr(3, 2)), 1);
  EXPECT_LE(std::stoi(date.substr(3, 2)), 31);
  const std::string time = clock.time();
  ASSERT_TRUE(hasShape(time, "99:99:99")) << time;
  EXPECT_LE(std::stoi(time.substr(0, 2)), 23);
  EXPECT_LE(std::stoi(time.substr(3, 2)), 59);
}

// The moment agrees with the date and time read beside it (unless a second
// turned between them) and carries the offset the C library gives.
TEST(SystemClock, MomentWithItsOffsetFromUtc) {
  const SystemClock clock;
  std::string moment;
  std::string date;
  std::string time;
  for (int attempt = 0; attempt < 5; ++attempt) {
    date = clock.date();
    time = clock.time();
    moment = clock.moment();
    if (clock.time() == time) break;
  }
  ASSERT_TRUE(hasShape(moment, "9999-99-99T99:99:99+99:99") ||
              hasShape(moment, "9999-99-99T99:99:99-99:99"))
      << moment;
  EXPECT_EQ(moment.substr(0, 10), date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2));
  EXPECT_EQ(moment.substr(11, 8), time);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long minutes = std::labs(local.tm_gmtoff) / 60;
  char offset[48];
  std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", local.tm_gmtoff < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  EXPECT_EQ(moment.substr(19), offset);
}

// The offsets of zones east and west of UTC and of half hours, as the
// moment spells them (TZ set for the test, put back after it).
TEST(SystemClock, MomentOffsetsOfOtherZones) {
  const char* saved = std::getenv("TZ");
  const std::string kept = saved == nullptr ? "" : saved;
  const struct {
    const char* zone;
    const char* offset;
  } cases[] = {{"UTC0", "+00:00"}, {"XST-5:30", "+05:30"}, {"YST8", "-08:00"},
               {"ZST-13", "+13:00"}, {"WST3:45", "-03:45"}};
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    const std::string moment = SystemClock().moment();
    EXPECT_EQ(moment.substr(19), c.offset) << c.zone << ": " << moment;
  }
  if (saved == nullptr) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", kept.c_str(), 1);
  }
  ::tzset();
}

}  // namespace
}  // namespace talmor
