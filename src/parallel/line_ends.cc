#include "parallel/line_ends.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <exception>
#include <mutex>
#include <thread>

#include "failure/run_end.h"
#include "platform/byte_mask.h"
#include "platform/dos_path.h"
#include "platform/signals.h"

namespace talmor {
namespace {

constexpr char kCtrlZ = 26;
// The count reads the log in blocks that stay in the core's own cache:
// twice as fast as blocks larger than it.
constexpr std::size_t kBlock = std::size_t{64} << 10;

// Up to `count` bytes at `at`; fewer only at the end of the file.
std::size_t readAt(int fd, char* into, std::size_t count, std::uint64_t at) {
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

// The first line start at or after `at` (from < at < size), or `size`.
std::uint64_t lineStartFrom(int fd, std::uint64_t at, std::uint64_t size,
                            std::vector<char>& buffer) {
  // The byte before `at` tells whether a line starts there.
  std::uint64_t base = at - 1;
  while (base < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - base));
    const std::size_t got = readAt(fd, buffer.data(), want, base);
    if (got == 0) return size;
    for (std::size_t i = 0; i + 1 < got; ++i) {
      const char c = buffer[i];
      if (c == '\n' || (c == '\r' && buffer[i + 1] != '\n')) return base + i + 1;
    }
    if (base + got >= size) {
      // A CR as the last byte ends the last line.
      return size;
    }
    base += got - 1;  // its last byte again, with the one after it
  }
  return size;
}

// The line ends of `bytes` in steps of 64, as countIn() counts them, from
// `at` on; leaves `at` where fewer than 64 bytes are left.
[[gnu::always_inline]] inline std::uint64_t countMasked(const char* bytes, std::size_t count,
                                                        int next, std::size_t& at) {
  std::uint64_t ends = 0;
  for (; at + kMaskReach <= count; at += kMaskReach) {
    const std::uint64_t lf = byteMask(bytes + at, '\n');
    const std::uint64_t cr = byteMask(bytes + at, '\r');
    // A CR followed by a LF is counted at its LF: bit i of `cr` goes with
    // bit i + 1 of `lf`, the last one with the next block's first byte.
    const char after = at + kMaskReach < count ? bytes[at + kMaskReach]
                                               : (next < 0 ? '\0' : static_cast<char>(next));
    const std::uint64_t lfAfter = (lf >> 1) | (after == '\n' ? std::uint64_t{1} << 63 : 0);
    ends += static_cast<std::uint64_t>(std::popcount(lf)) +
            static_cast<std::uint64_t>(std::popcount(cr & ~lfAfter));
  }
  return ends;
}

// Two bit counts every 64 bytes: with the processor's own instruction
// where it has one, rather than the library's loop.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("popcnt")]] std::uint64_t countMaskedWithPopcnt(const char* bytes,
                                                              std::size_t count, int next,
                                                              std::size_t& at) {
  return countMasked(bytes, count, next, at);
}

bool hasPopcnt() {
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}
#endif

}  // namespace

std::uint64_t LineEnds::countIn(const char* bytes, std::size_t count, int next) {
  std::size_t at = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  std::uint64_t ends = hasPopcnt() ? countMaskedWithPopcnt(bytes, count, next, at)
                                   : countMasked(bytes, count, next, at);
#else
  std::uint64_t ends = countMasked(bytes, count, next, at);
#endif
  for (; at < count; ++at) {
    const char c = bytes[at];
    if (c == '\n') {
      ++ends;
    } else if (c == '\r') {
      const int after = at + 1 < count ? static_cast<unsigned char>(bytes[at + 1]) : next;
      if (after != '\n') ++ends;
    }
  }
  return ends;
}

std::vector<LogChunk> LineEnds::bounds(int fd, std::uint64_t from, std::uint64_t size,
                                       std::uint64_t chunkSize) {
  std::vector<LogChunk> chunks;
  if (from >= size) return chunks;
  chunkSize = std::max<std::uint64_t>(chunkSize, 1);
  // A Ctrl-Z as the last byte is no text.
  {
    char last = 0;
    if (readAt(fd, &last, 1, size - 1) == 1 && last == kCtrlZ) --size;
  }
  if (from >= size) return chunks;
  std::vector<char> look(4096);
  for (std::uint64_t begin = from; begin < size;) {
    std::uint64_t end = size;
    if (size - begin > chunkSize) end = lineStartFrom(fd, begin + chunkSize, size, look);
    chunks.push_back(LogChunk{begin, end, 0, 0});
    begin = end;
    if (stopRequested()) throw Aborted{};
  }
  return chunks;
}

std::uint64_t LineEnds::linesIn(int fd, const LogChunk& chunk, bool last,
                                std::vector<char>& buffer) {
  buffer.resize(kBlock + 1);
  std::uint64_t ends = 0;
  for (std::uint64_t at = chunk.begin; at < chunk.end;) {
    if (stopRequested()) throw Aborted{};
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, chunk.end - at));
    // One byte more where there is one, for a CR at the block's end.
    const std::size_t extra = at + want < chunk.end || !last ? 1 : 0;
    const std::size_t got = readAt(fd, buffer.data(), want + extra, at);
    if (got < want) throw Failure{kCodeDeviceIo};
    const int next = extra == 1 && got > want ? static_cast<unsigned char>(buffer[want]) : -1;
    ends += countIn(buffer.data(), want, next);
    at += want;
  }
  // A last line without a line end is still a line.
  if (last && chunk.end > chunk.begin) {
    char byte = 0;
    if (readAt(fd, &byte, 1, chunk.end - 1) == 1 && byte != '\n' && byte != '\r') ++ends;
  }
  return ends;
}

std::vector<LogChunk> LineEnds::split(int fd, std::uint64_t from, std::uint64_t size,
                                      std::uint64_t chunkSize, int threads,
                                      std::uint64_t firstLine) {
  std::vector<LogChunk> chunks = bounds(fd, from, size, chunkSize);
  // Each chunk's line ends, chunks taken in turn by the threads.
  std::atomic<std::size_t> nextChunk{0};
  std::atomic<bool> stop{false};
  std::mutex failureLock;
  std::exception_ptr failure;
  std::size_t failedAt = chunks.size();
  auto work = [&] {
    std::vector<char> buffer;
    for (;;) {
      const std::size_t index = nextChunk.fetch_add(1, std::memory_order_relaxed);
      if (index >= chunks.size() || stop.load(std::memory_order_relaxed)) return;
      LogChunk& chunk = chunks[index];
      try {
        chunk.lines = linesIn(fd, chunk, index + 1 == chunks.size(), buffer);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (index < failedAt) {
          failedAt = index;
          failure = std::current_exception();
        }
        stop.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };
  const std::size_t helpers =
      chunks.empty()
          ? 0
          : std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), chunks.size()) - 1;
  {
    std::vector<std::jthread> workers;
    workers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) workers.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
  std::uint64_t line = firstLine;
  for (LogChunk& chunk : chunks) {
    chunk.firstLine = line;
    line += chunk.lines;
  }
  return chunks;
}

}  // namespace talmor
