// ChunkedReading: a batch run's reading of its log on several threads,
// with the outputs of one pass.
//
// The log is split at line starts into chunks (parallel/line_ends.h); the
// worker threads count the chunks' lines in turn between their readings,
// and a chunk is read once the number of its first line is known. A
// worker thread reads each chunk with a reading of its own,
// from a guess of the state it starts in (a pass start with nothing known
// of what came before), begun at the last day line shortly before the
// chunk, and records rather than applies what it does: the figures'
// operations (FigureOps, with the session listener's calls), the report's
// bytes. At some of its pass starts in the chunk it notes its place and
// its state: each of the first few, the one after each day line, one at
// least every stride of bytes, and the pass start where it stops, the
// first at or after the chunk's end (or the end of the log).
//
// The run's own reading reads the log as one pass reads it. At each of its
// pass starts it looks whether the chunk under it noted the same place in
// the same state (the log's clock, the remote's identity, the connection
// text, a foreign section or not, the window's last lines: all that the
// reading of the lines after it looks at, but the figures). From there on
// the chunk's reading did what the run's own would have done, so the run's
// reading takes the chunk's record up to its last noted place at once
// (the operations replayed on the run's figures, window and node table,
// the report's bytes put in room left for them), goes on from there in the
// state noted there, and looks again. A chunk whose guess never comes to
// the run's state is read by the run's reading itself; so is whatever follows the last place noted by a chunk that
// ended in a failure or a stop, and a stretch whose replay takes a figure
// out of its range (the replay is taken back, and the one pass meets that
// failure itself, at its line).
#pragma once

#include <cstdint>
#include <memory>

#include "app/reading.h"

namespace talmor {

struct ChunkResult;

class ChunkedReading {
 public:
  // Without a node table the chunks' threads also sum their stretches
  // (analysis/stretch_summary.h) when there are at least this many: the
  // run's reading then has more stretches to take than it could play back
  // one operation at a time, while with fewer it plays them back sooner
  // than the threads would sum them.
  static constexpr int kSummingThreads = 8;

  // Prepares `reading` (a reading at a pass start, its log a regular file
  // open at `logSize` bytes or more) to be read by readPasses() with this
  // as its watch, in chunks of about `chunkSize` bytes on `threads`
  // threads (at least 2). Throws Failure on a read error of the log,
  // Aborted on a stop signal.
  ChunkedReading(Reading& reading, std::uint64_t logSize, std::uint64_t chunkSize, int threads);
  // Stops every worker and waits for them.
  ~ChunkedReading();
  ChunkedReading(const ChunkedReading&) = delete;
  ChunkedReading& operator=(const ChunkedReading&) = delete;

  // The watch over the passes: at a pass start the reading may take a
  // chunk's record (see above). Returns false when that brought it to the
  // end of the log. Throws what writing the report and replaying throw.
  bool passStart(Reading& reading);
  static constexpr void reachedEnd(Reading&) {}
  // After the passes that read to the end: waits until the report's bytes
  // taken from the chunks are all written. Throws Failure as a failed
  // write of the report does.
  void finish(TextOutput& report);

  // How the log was read, for the benchmarks: the lines taken from the
  // chunks' records, the stretches taken (and of them those taken as
  // summed), the chunks.
  struct Counts {
    std::uint64_t linesTaken = 0;
    std::uint64_t chunksTaken = 0;
    std::uint64_t chunksSummed = 0;
    std::uint64_t chunks = 0;
  };
  const Counts& counts() const { return counts_; }

  struct Pool;

 private:
  std::unique_ptr<Pool> pool_;
  Counts counts_;
  // The chunk under the reading, the next one, and the first of its noted
  // places not behind the reading.
  std::size_t current_ = 0;
  std::size_t next_ = 0;
  std::size_t cursor_ = 0;
  bool started_ = false;
  std::shared_ptr<ChunkResult> chunk_;  // the current chunk's
};

}  // namespace talmor
