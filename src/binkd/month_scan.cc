#include "binkd/month_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>

#include "binkd/binkd_line.h"
#include "binkd/log_year.h"
#include "failure/run_end.h"
#include "platform/byte_mask.h"
#include "platform/dos_path.h"
#include "platform/input_file.h"
#include "platform/signals.h"

namespace talmor {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
// At most this many pieces.
constexpr unsigned kPieces = 4;

// How the scan of a piece ended.
struct PieceEnd {
  int failure = 0;  // the Failure's code, 0 for none
  bool stopped = false;
};

// Feeds `scan` with the lines that start at `from` or later, before `to`
// (the last of them read to its end, wherever that is), where `from` is
// the start of a line.
PieceEnd scanPiece(int fd, off_t from, off_t to, YearScan& scan) {
  // The bytes of a line not ended yet, then the block read after them;
  // kMaskReach bytes of room after the last one for the last 64-byte look.
  std::vector<char> buffer(kBlock + kMaskReach);
  std::size_t carried = 0;
  off_t offset = from;
  int month = 0;
  int day = 0;
  // A line longer than InputFile::kMaxLineLength is none of binkd's and
  // is not seen: its bytes are dropped as they come, and its end ends it.
  bool dropping = false;
  // The bytes " DD Mon " of the last line seen. A line that has them too
  // would be seen with the same day and month, which changes nothing, and
  // one without the frame is not seen: either way it is passed over
  // without a look at its frame. Most lines are such lines. (The eight
  // bytes are readable for any line: the buffer has room after its text,
  // and a line too short to hold them has no frame.)
  std::uint64_t seenDate = 0;
  bool anySeen = false;
  const auto see = [&](const char* line, std::size_t size) {
    if (dropping) {
      dropping = false;
      return;
    }
    if (size > InputFile::kMaxLineLength) return;
    std::uint64_t date;
    std::memcpy(&date, line + 1, sizeof date);
    if (anySeen && date == seenDate) return;
    if (BinkdLine::dateOf(std::string_view(line, size), month, day)) {
      scan.see(month, day);
      seenDate = date;
      anySeen = true;
    }
  };
  for (;;) {
    if (stopRequested()) return PieceEnd{.stopped = true};
    if (buffer.size() - kMaskReach - carried < kBlock / 2) {
      buffer.resize((buffer.size() - kMaskReach) * 2 + kMaskReach);
    }
    const std::size_t room = buffer.size() - kMaskReach - carried;
    const ssize_t got = ::pread(fd, buffer.data() + carried, room, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return PieceEnd{.failure = failureCodeForErrno(errno)};
    }
    if (got == 0) {
      see(buffer.data(), carried);  // the last line, without a line end
      return PieceEnd{};
    }
    const std::size_t size = carried + static_cast<std::size_t>(got);
    const char* data = buffer.data();
    std::size_t start = 0;
    // The carried bytes hold no line end.
    bool past = false;  // a line that starts at `to` or later was reached
    for (std::size_t at = carried; at < size && !past; at += kMaskReach) {
      std::uint64_t ends = byteMask(data + at, '\r', '\n') & bytesBelow(size - at);
      while (ends != 0) {
        const std::size_t end = at + firstBit(ends);
        ends &= ends - 1;
        see(data + start, end - start);
        start = end + 1;
        if (offset - static_cast<off_t>(carried) + static_cast<off_t>(start) >= to) {
          past = true;
          break;
        }
      }
    }
    if (past) return PieceEnd{};
    offset += got;
    carried = size - start;
    if (carried > InputFile::kMaxLineLength) {
      dropping = true;
      carried = 0;
    }
    std::memmove(buffer.data(), buffer.data() + start, carried);
  }
}

// The start of the first line that starts at `at` or later: the byte
// after the first line end at at - 1 or later (the end of the file for
// none).
off_t lineStartFrom(int fd, off_t at, off_t size, int& failure) {
  if (at == 0) return 0;
  char buffer[4096];
  for (off_t offset = at - 1; offset < size;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = failureCodeForErrno(errno);
      return size;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\r' || buffer[i] == '\n') return offset + i + 1;
    }
    offset += got;
  }
  return size;
}

}  // namespace

void scanMonths(int fd, YearScan& scan, std::uint64_t leastPiece) {
  struct stat info {};
  const off_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto pieces = static_cast<unsigned>(std::clamp<std::uint64_t>(
      static_cast<std::uint64_t>(size) / std::max<std::uint64_t>(leastPiece, 1), 1, std::min(kPieces, cores)));
  // The pieces start at lines; each is scanned on a thread of its own
  // (the first on this one), then their scans are joined in order. A
  // line that starts in one piece is that piece's, wherever it ends.
  std::vector<off_t> starts(pieces + 1, size);
  starts[0] = 0;
  int failure = 0;
  for (unsigned i = 1; i < pieces; ++i) {
    starts[i] = lineStartFrom(fd, size / pieces * i, size, failure);
  }
  if (failure != 0) throw Failure{failure};
  // A piece that runs to the end of the file is read to its end, even
  // when the file grows meanwhile.
  std::vector<YearScan> scans(pieces);
  std::vector<PieceEnd> ends(pieces);
  const auto limit = [&](unsigned i) {
    return i + 1 == pieces ? std::numeric_limits<off_t>::max() : starts[i + 1];
  };
  std::vector<std::thread> threads;
  threads.reserve(pieces);
  std::vector<unsigned> here = {0};  // the pieces scanned on this thread
  for (unsigned i = 1; i < pieces; ++i) {
    if (starts[i] >= limit(i)) continue;
    try {
      threads.emplace_back([&, i] { ends[i] = scanPiece(fd, starts[i], limit(i), scans[i]); });
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: scanned here
    }
  }
  for (const unsigned i : here) ends[i] = scanPiece(fd, starts[i], limit(i), scans[i]);
  for (std::thread& thread : threads) thread.join();
  for (const PieceEnd& end : ends) {
    if (end.stopped) throw Aborted{};
  }
  for (const PieceEnd& end : ends) {
    if (end.failure != 0) throw Failure{end.failure};
  }
  for (const YearScan& piece : scans) scan.join(piece);
}

}  // namespace talmor
