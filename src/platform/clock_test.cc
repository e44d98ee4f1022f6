#include "platform/clock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace talmor
