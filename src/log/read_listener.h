// ReadListener: what the log reader reports as it reads, for whoever shows
// the reading and acts on every line (the way a log reader reports to a
// reporter instead of knowing what it reads for).
#pragma once

#include <cstdint>

namespace talmor {

class LineWords;

class ReadListener {
 public:
  virtual ~ReadListener() = default;
  // A line was read: `counter` is its number. `foreign` says that it lies
  // in a foreign section (it is then passed over, not handed to the
  // reader's caller). Called before the reader returns the line; may throw,
  // and the exception leaves the reader's next().
  virtual void lineRead(std::int32_t counter, const LineWords& line, bool foreign) = 0;
  // The counter moved on to `counter` without a line: the log ended, or the
  // read failed or was stopped (see stopped()).
  virtual void lineCounted(std::int32_t counter) = 0;
  // Esc or a stop signal ended the reading; Aborted follows.
  virtual void stopped() = 0;
};

}  // namespace talmor
