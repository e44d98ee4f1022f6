#include "log/period_start.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "failure/run_end.h"
#include "platform/dos_path.h"

namespace talmor {
namespace {

constexpr std::string_view kMark = "----------";

// Reads up to `count` bytes at `at` into `into`, retried after a signal
// and a short read; returns how many (fewer only at the end of the file).
std::size_t readFully(int fd, char* into, std::size_t count, std::uint64_t at) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(at + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure{failureCodeForErrno(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Whether the day lines met are dated in the order in which they stand.
bool inOrder(std::vector<DayLineAt> met) {
  std::sort(met.begin(), met.end(),
            [](const DayLineAt& a, const DayLineAt& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < met.size(); ++i) {
    if (met[i].date < met[i - 1].date) return false;
  }
  return true;
}

// The day lines from `from` on, read one after the other: the first dated
// `since` or later, or (found false) the last one dated before it, or
// `fallback` when there is none.
PeriodStart scanFrom(DayLineScan& scan, std::uint64_t from, std::uint64_t fallback,
                     std::uint64_t size, DayNumber since, std::vector<DayLineAt>* met) {
  PeriodStart start;
  start.offset = fallback;
  std::uint64_t at = from;
  while (const std::optional<DayLineAt> day = scan.next(at, size)) {
    if (met != nullptr) met->push_back(*day);
    if (day->date >= since) {
      start.offset = day->offset;
      start.found = true;
      return start;
    }
    start.offset = day->offset;
    at = day->offset + 1;
  }
  return start;
}

}  // namespace

DayLineScan::DayLineScan(int fd, std::uint64_t size, std::size_t chunk)
    : fd_(fd), size_(size), chunk_(std::max<std::size_t>(chunk, 64)) {
  buffer_.resize(chunk_ + 1);
  head_.resize(kDayLineHead);
}

std::size_t DayLineScan::readAt(std::uint64_t at, std::size_t count) {
  const std::size_t n = readFully(fd_, buffer_.data(), count, at);
  bytesRead_ += n;
  return n;
}

std::optional<DayLineAt> DayLineScan::next(std::uint64_t from, std::uint64_t limit) {
  limit = std::min(limit, size_);
  std::uint64_t at = from;
  while (at < limit) {
    // The byte before `at` too, for the test whether a line starts there.
    const std::uint64_t base = at > 0 ? at - 1 : 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk_ + 1, size_ - base));
    const std::size_t got = readAt(base, want);
    if (got == 0) return std::nullopt;
    const std::uint64_t end = base + got;
    std::size_t i = static_cast<std::size_t>(at - base);
    for (;;) {
      const char* hit = static_cast<const char*>(
          ::memmem(buffer_.data() + i, got - i, kMark.data(), kMark.size()));
      if (hit == nullptr) break;
      const std::size_t k = static_cast<std::size_t>(hit - buffer_.data());
      const std::uint64_t p = base + k;
      if (p >= limit) return std::nullopt;
      i = k + 1;
      if (p != 0 && buffer_[k - 1] != '\n' && buffer_[k - 1] != '\r') continue;
      // The line's head, up to its line end: from the chunk when it holds
      // it, else read on its own.
      std::string_view line(buffer_.data() + k, std::min(got - k, kDayLineHead));
      const std::size_t lineEnd = line.find_first_of("\r\n");
      if (lineEnd == std::string_view::npos && line.size() < kDayLineHead && end < size_) {
        const std::size_t headSize = readFully(fd_, head_.data(), head_.size(), p);
        bytesRead_ += headSize;
        line = std::string_view(head_.data(), headSize);
      }
      line = line.substr(0, line.find_first_of("\r\n"));
      if (const std::optional<DayNumber> date = dayLineDate(line)) return DayLineAt{p, *date};
    }
    if (end >= size_) return std::nullopt;
    // On from the last place where the mark may begin unseen.
    at = std::max(at + 1, end - (kMark.size() - 1));
  }
  return std::nullopt;
}

PeriodStart findPeriodStart(int fd, std::uint64_t size, DayNumber since,
                            const PeriodSearch& search) {
  DayLineScan scan(fd, size, search.chunk);
  if (size > search.scanLimit) {
    // lo: 0, or a day line dated before `since`; hi: the first dated day
    // line at or after hi, if any, is dated `since` or later.
    std::uint64_t lo = 0;
    bool loIsDay = false;
    std::uint64_t hi = size;
    std::vector<DayLineAt> met;
    while (hi - lo > std::max<std::uint64_t>(search.window, 1)) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      const std::optional<DayLineAt> day = scan.next(mid, hi);
      if (!day) {
        hi = mid;
        continue;
      }
      met.push_back(*day);
      if (day->date < since) {
        lo = day->offset;
        loIsDay = true;
      } else {
        hi = mid;
      }
    }
    PeriodStart start = scanFrom(scan, loIsDay ? lo + 1 : lo, lo, size, since, &met);
    if (start.found) {
      // The day line before the start is dated before `since` (it was
      // met: the scan began after it), the one after it no earlier.
      if (const std::optional<DayLineAt> after = scan.next(start.offset + 1, size)) {
        met.push_back(*after);
      }
    }
    if (inOrder(met)) {
      start.byPosition = true;
      start.bytesRead = scan.bytesRead();
      return start;
    }
  }
  PeriodStart start = scanFrom(scan, 0, 0, size, since, nullptr);
  start.bytesRead = scan.bytesRead();
  return start;
}

std::uint64_t linesBefore(int fd, std::uint64_t offset) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<char> buffer(kChunk + 1);
  std::uint64_t lines = 0;
  std::uint64_t at = 0;
  while (at < offset) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, offset - at));
    // One byte more, to see whether a CR at the end is followed by a LF.
    const std::size_t extra = at + want < offset ? 1 : 0;
    const std::size_t got = readFully(fd, buffer.data(), want + extra, at);
    const std::size_t counted = std::min(got, want);
    if (counted == 0) break;
    for (std::size_t i = 0; i < counted; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        ++lines;
      } else if (c == '\r' && (i + 1 >= got || buffer[i + 1] != '\n')) {
        ++lines;
      }
    }
    at += counted;
  }
  return lines;
}

}  // namespace talmor
