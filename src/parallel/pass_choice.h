// PassChoice: how many threads a run reads its FrontDoor log with, from
// --threads= and --chunk-size= and the kind of run.
//
// One pass is the reading of every run that needs the screen of each
// moment (a run with a terminal: the live window, the error pause), of a
// log that is no regular file (a FIFO is read as it comes), of a small
// log (below kSmallestChunkedLog, unless --chunk-size= asks for chunks),
// of a run that keeps a state (--incremental: its checkpoints are those
// of one pass), and of a run over a period (--since=, --until=: the part
// is found while reading). The others may read in chunks on several
// threads. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talmor {

struct PassFacts {
  bool interactive = false;     // the run has a terminal
  bool regularFile = true;      // the log is a regular file
  std::uint64_t logSize = 0;    // its size in bytes
  bool incremental = false;     // --incremental
  bool period = false;          // --since= or --until=
  bool chunkSizeGiven = false;  // --chunk-size=
};

struct PassChoice {
  // The most threads --threads= takes, and the most bytes --chunk-size=.
  static constexpr int kMostThreads = 256;
  static constexpr std::uint64_t kLargestChunk = std::uint64_t{1} << 30;
  // Logs below this size are read in one pass.
  static constexpr std::uint64_t kSmallestChunkedLog = std::uint64_t{8} << 20;
  // The chunk size without --chunk-size=.
  static constexpr std::uint64_t kDefaultChunkSize = std::uint64_t{1} << 20;

  // The --threads= value: digits only, 1 to kMostThreads; none otherwise.
  static std::optional<int> readThreads(std::string_view text);
  // The --chunk-size= value: digits only, 1 to kLargestChunk bytes; none
  // otherwise.
  static std::optional<std::uint64_t> readChunkSize(std::string_view text);
  // The processors the process may run on (sched_getaffinity), at least 1.
  static int processors();
  // The threads the run reads with: `threads` (what --threads= gave, or
  // processors()) when the run may read in chunks, 1 for one pass.
  static int threadsFor(int threads, const PassFacts& facts);
};

}  // namespace talmor
