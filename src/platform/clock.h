// Clock: the local date and time of day, behind an interface so that tests
// can fix them (tests/support/fixed_clock.h).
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
  // The date and time of day with the offset of local time from UTC, in
  // ISO 8601 form: YYYY-MM-DDTHH:MM:SS+HH:MM (or -HH:MM).
  virtual std::string moment() const = 0;
};

// The local clock of the host.
class SystemClock : public Clock {
 public:
  std::string date() const override;
  std::string time() const override;
  std::string moment() const override;
};
}  // namespace talmor
