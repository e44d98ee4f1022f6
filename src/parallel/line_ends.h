// LineEnds: a regular file split at line starts into chunks of about a
// given size, each with the number of its first line, the line ends
// counted on several threads at once.
//
// A line ends at LF, at CR LF or at a CR not followed by LF, as the reader
// takes them (platform/input_file.h); a Ctrl-Z that is the file's very last
// byte is not text, and a last line without a line end is still a line.
// Lines are numbered from 1, as the reader's line counter counts them
// (foreign sections included).
#pragma once

#include <cstdint>
#include <vector>

namespace talmor {

struct LogChunk {
  std::uint64_t begin = 0;      // the byte its first line starts at
  std::uint64_t end = 0;        // the byte after its last line's line end
  std::uint64_t firstLine = 0;  // the number of the line at `begin`
  std::uint64_t lines = 0;      // the lines that start in it
};

struct LineEnds {
  // The bytes [from, size) of the open regular file `fd` (`from` a line
  // start) in chunks of at least `chunkSize` bytes (at least 1) but for the
  // last: each ends at the first line start at or after its nominal end,
  // so that a line longer than a chunk lies in one chunk. `firstLine` is
  // the number of the line at `from`. Counted on `threads` threads (at
  // least 1; no more than the chunks). An empty range gives no chunk.
  // Throws Failure on a read error (the one met first in the file), Aborted
  // when a stop signal comes (every thread stops at its next block).
  static std::vector<LogChunk> split(int fd, std::uint64_t from, std::uint64_t size,
                                     std::uint64_t chunkSize, int threads,
                                     std::uint64_t firstLine = 1);

  // The chunks of split() without their lines counted (`firstLine` and
  // `lines` 0), found on this thread. Throws as split() does.
  static std::vector<LogChunk> bounds(int fd, std::uint64_t from, std::uint64_t size,
                                      std::uint64_t chunkSize);
  // The lines that start in `chunk`, one of bounds() (`last`: its last),
  // read through `buffer` (resized to its need). Throws Failure on a read
  // error, Aborted when a stop signal comes.
  static std::uint64_t linesIn(int fd, const LogChunk& chunk, bool last,
                               std::vector<char>& buffer);

  // The line ends in `count` bytes at `bytes`, where `next` is the byte
  // after them (-1 for none: the end of the file), which tells whether a
  // CR at the end is followed by a LF. Nothing here throws.
  static std::uint64_t countIn(const char* bytes, std::size_t count, int next);
};

}  // namespace talmor
