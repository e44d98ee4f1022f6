// FixedClock: a clock for tests and the fuzz target that always shows the
// same moment.
#pragma once

#include <string>
#include <utility>

#include "platform/clock.h"

namespace talmor {

// A clock that always shows the same moment: date MM-DD-YYYY and time
// HH:MM:SS, in a local time `offset` (+HH:MM or -HH:MM) from UTC.
class FixedClock : public Clock {
 public:
  FixedClock(std::string date, std::string time, std::string offset = "+00:00")
      : date_(std::move(date)), time_(std::move(time)), offset_(std::move(offset)) {}
  std::string date() const override { return date_; }
  std::string time() const override { return time_; }
  std::string moment() const override {
    if (date_.size() != 10) return date_ + "T" + time_ + offset_;
    return date_.substr(6, 4) + "-" + date_.substr(0, 2) + "-" + date_.substr(3, 2) + "T" +
           time_ + offset_;
  }

 private:
  std::string date_;
  std::string time_;
  std::string offset_;
};

}  // namespace talmor
