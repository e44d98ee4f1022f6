// FixedClock: a clock for tests and the fuzz target that always shows the
// same moment.
#pragma once

#include <string>
#include <utility>

#include "platform/clock.h"

namespace talmor {

// A clock that always shows the same moment.
class FixedClock : public Clock {
 public:
  FixedClock(std::string date, std::string time)
      : date_(std::move(date)), time_(std::move(time)) {}
  std::string date() const override { return date_; }
  std::string time() const override { return time_; }

 private:
  std::string date_;
  std::string time_;
};

}  // namespace talmor
