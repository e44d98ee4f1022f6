// PeriodStart: where in a log file the part that a period selects begins,
// found without reading the whole log when it is large, and the number of
// lines before a place in it.
//
// The part begins at the first day line dated on or after the first day
// of the period. The mailer writes its day lines in order, so a large log
// is searched by position: a look at a place in the file finds the first
// dated day line after it, and halving the range between the last look
// that found an earlier date and the first that found a later one ends in
// a stretch small enough to be read. The day lines met on the way, and the
// one after the start, are then checked: dated in the order in which they
// stand. Where they are not (a log put together out of order, a clock set
// back), the day lines are read from the start of the file instead. A log
// no larger than `scanLimit` is always read from its start.
//
// The files are read with pread (the descriptor's offset is not moved), a
// chunk at a time; nothing is kept but one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "log/day_date.h"

namespace talmor {

struct DayLineAt {
  std::uint64_t offset;  // where the line starts
  DayNumber date;
};

// Finds the dated day lines of an open regular file.
class DayLineScan {
 public:
  // `size` is the file's size as far as it is to be read; `chunk` the
  // bytes of one read (at least 64).
  DayLineScan(int fd, std::uint64_t size, std::size_t chunk = std::size_t{64} << 10);
  // The first day line with a readable date (see dayLineDate) that starts
  // at or after `from` and before `limit`. Throws Failure on a read error.
  std::optional<DayLineAt> next(std::uint64_t from, std::uint64_t limit);
  // The bytes read so far.
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  // Reads up to `count` bytes at `at` into buffer_; returns how many.
  std::size_t readAt(std::uint64_t at, std::size_t count);

  int fd_;
  std::uint64_t size_;
  std::size_t chunk_;
  std::vector<char> buffer_;
  std::vector<char> head_;  // the head of a day line
  std::uint64_t bytesRead_ = 0;
};

struct PeriodSearch {
  std::uint64_t scanLimit = std::uint64_t{1} << 20;
  // The search by position ends when the range left is this small.
  std::uint64_t window = std::uint64_t{256} << 10;
  std::size_t chunk = std::size_t{64} << 10;
};

struct PeriodStart {
  // Where the reading may begin: the first day line dated on or after the
  // day, or, when there is none, a line start before the end of the file
  // (the last dated day line, or 0) from which the reading passes over
  // lines up to one (a log that grows may add it).
  std::uint64_t offset = 0;
  bool found = false;
  bool byPosition = false;  // found by the search by position
  std::uint64_t bytesRead = 0;
};

// The start of the part of the regular file `fd` (of `size` bytes) that
// begins on `since`. Throws Failure on a read error.
PeriodStart findPeriodStart(int fd, std::uint64_t size, DayNumber since,
                            const PeriodSearch& search = {});

// The lines that end in the first `offset` bytes of the file (a line ends
// at LF, at CR LF or at a CR not followed by LF): the number of the line
// that starts at `offset`, less one. Throws Failure on a read error.
std::uint64_t linesBefore(int fd, std::uint64_t offset);

}  // namespace talmor
