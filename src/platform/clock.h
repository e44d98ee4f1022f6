// Clock: the local date and time of day, behind an interface so that tests
// can fix them.
#pragma once

#include <string>

namespace talmor {

class Clock {
 public:
  virtual ~Clock() = default;
  // The system date as MM-DD-YYYY.
  virtual std::string date() const = 0;
  // The time of day as HH:MM:SS.
  virtual std::string time() const = 0;
};

// The local clock of the host.
class SystemClock : public Clock {
 public:
  std::string date() const override;
  std::string time() const override;
};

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
