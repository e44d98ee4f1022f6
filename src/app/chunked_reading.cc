#include "app/chunked_reading.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/figure_ops.h"
#include "failure/run_end.h"
#include "parallel/line_ends.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/signals.h"

namespace talmor {
namespace {

// Each chunk's reading notes its first kWindow pass starts, where the run's
// reading mostly meets it, then one at least every kStride bytes, where a
// chunk that ended in a failure hands over.
constexpr int kWindow = 64;
constexpr std::uint64_t kStride = std::uint64_t{256} << 10;

// The console of a chunk's reading: no keys, no display; Esc once the run
// stops the workers or a stop signal came.
class WorkerConsole final : public Console {
 public:
  explicit WorkerConsole(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
  int waitKey() override { return kPlainKey; }
  void bell() override {}
  void messageLine(std::string_view, MessageStream) override {}
  void notice(std::string_view) override {}
  void finish() override {}
  bool interactive() const override { return false; }

 private:
  int pollKeyNow() override {
    return cancelled_.load(std::memory_order_relaxed) || stopRequested() ? kEscape : kNoKey;
  }
  const std::atomic<bool>& cancelled_;
};

// What the reading of the lines after a pass start looks at, but the
// figures: the same key, the same reading.
struct PlaceState {
  LogClock clock;
  RemoteIdentity identity;
  std::string connectText;
  bool skipping = false;
  std::array<std::string, 3> lines;  // the window's, oldest first
  std::string line;                  // the reader's current line
};

PlaceState stateOf(Reading& reading) {
  const LiveWindow& window = reading.view.liveLines();
  return {.clock = reading.state.logClock,
          .identity = reading.state.identity,
          .connectText = reading.state.connectText,
          .skipping = reading.reader.skipping(),
          .lines = {std::string(window.older()), std::string(window.previous()),
                    std::string(window.current())},
          .line = std::string(reading.reader.line().text())};
}

// The state as bytes to compare. The first date and time are left out:
// once seen they are never looked at again, and a chunk's reading does not
// know them.
std::string keyOf(const PlaceState& state) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter fields(out);
  LogClock clock = state.clock;
  clock.firstDate.clear();
  clock.firstTimeStamp.clear();
  clock.firstTimeDate.clear();
  fields.record(clock);
  fields.record(state.identity);
  out.text(state.connectText);
  out.flag(state.skipping);
  for (const std::string& line : state.lines) out.text(line);
  return bytes;
}

// A noted place of a chunk's reading.
struct ChunkPlace {
  std::uint64_t position = 0;
  std::int32_t counter = 0;
  FigureRecordPlace figures;
  std::uint64_t reportBytes = 0;
  PlaceState state;
  std::string key;
};

struct ChunkResult {
  FigureRecord record;
  int reportFd = -1;  // the chunk's report bytes
  std::vector<ChunkPlace> places;
  bool done = false;

  ChunkResult() = default;
  ChunkResult(const ChunkResult&) = delete;
  ChunkResult& operator=(const ChunkResult&) = delete;
  ~ChunkResult() {
    if (reportFd >= 0) ::close(reportFd);
  }
};

// The watch of a chunk's reading: notes its places, stops it at the first
// pass start at or after the chunk's end.
struct ChunkWatch {
  const LogChunk& chunk;
  ChunkResult& result;
  TextOutput& report;
  int passes = 0;
  std::uint64_t nextStride = 0;

  void note(Reading& reading) {
    ChunkPlace& place = result.places.emplace_back();
    place.position = reading.reader.position();
    place.counter = reading.reader.lineCounter();
    place.figures = {result.record.ops.size(), result.record.texts.size(), place.counter};
    place.reportBytes = report.size();
    place.state = stateOf(reading);
    place.key = keyOf(place.state);
  }
  bool passStart(Reading& reading) {
    const std::uint64_t position = reading.reader.position();
    if (position >= chunk.end) {
      note(reading);
      return false;
    }
    if (passes < kWindow || position >= nextStride) {
      note(reading);
      if (passes >= kWindow || nextStride == 0) nextStride = position + kStride;
    }
    ++passes;
    return true;
  }
  void reachedEnd(Reading& reading) { note(reading); }
};

}  // namespace

struct ChunkedReading::Pool {
  int fd = -1;
  bool withSessions = false;
  std::vector<LogChunk> chunks;
  std::vector<std::unique_ptr<ChunkResult>> results;
  std::size_t inFlight = 0;  // the most chunks claimed and not yet released
  std::size_t claimed = 0;
  std::size_t released = 0;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread> threads;

  void work() {
    ::pthread_setname_np(::pthread_self(), "talmor-chunk");
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] {
          return cancelled || claimed == chunks.size() || claimed < released + inFlight;
        });
        // Chunks the run's reading has gone past are not read.
        if (claimed < released) claimed = released;
        if (cancelled || claimed == chunks.size()) return;
        index = claimed++;
        results[index] = std::make_unique<ChunkResult>();
      }
      ChunkResult& result = *results[index];
      read(index, result);
      {
        std::lock_guard lock(mutex);
        result.done = true;
        // Released while it was read: of no more use.
        if (index < released) results[index].reset();
      }
      changed.notify_all();
    }
  }

  // Reads chunk `index` into `result`; whatever ends the reading early
  // leaves the places noted before it.
  void read(std::size_t index, ChunkResult& result) {
    const LogChunk& chunk = chunks[index];
    try {
      result.reportFd = ::memfd_create("talmor-chunk", MFD_CLOEXEC);
      if (result.reportFd < 0) return;
      TextScreen screen;
      WorkerConsole console(cancelled);
      TextOutput report;
      report.attachCopyOf(result.reportFd);
      int pauseFlag = 0;
      int beepFlag = 0;
      auto reading = std::make_unique<Reading>(screen, console, report, pauseFlag, beepFlag);
      RecordedSessions sessions(result.record);
      if (withSessions) reading->analysis.reportSessionsTo(sessions);
      reading->analysis.figures.recordInto(&result.record, &reading->reader.lineCounterPlace());
      if (index > 0) {
        reading->state.logClock.firstDateSeen = true;
        reading->state.logClock.firstTimeSeen = true;
      }
      reading->reader.openShared(fd, nullptr, chunk.begin,
                                 static_cast<std::int32_t>(chunk.firstLine - 1), false);
      ChunkWatch watch{.chunk = chunk, .result = result, .report = report};
      try {
        readPasses(*reading, watch);
      } catch (const EndOfLog&) {
      } catch (const Aborted&) {
      } catch (const Failure&) {
      }
      report.flush();
      report.close();
    } catch (...) {  // no room, or the chunk's report not written: nothing taken
      result.places.clear();
    }
  }

  ChunkResult* wait(std::size_t index) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return index < claimed && results[index]->done; });
    return results[index].get();
  }

  void release(std::size_t index) {
    {
      std::lock_guard lock(mutex);
      if (index < claimed && results[index] && results[index]->done) results[index].reset();
      released = index + 1;
    }
    changed.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
};

namespace {

// Writes bytes [from, to) of `fd` into the report.
void copyReport(int fd, std::uint64_t from, std::uint64_t to, TextOutput& report) {
  std::array<char, 1 << 16> buffer;
  while (from < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(from));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      throw Failure{kCodeDeviceIo};
    }
    report.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    from += static_cast<std::uint64_t>(n);
  }
}

// The reading goes on from `place` (its log at the place's byte).
void moveTo(Reading& reading, const ChunkPlace& place) {
  LogClock& clock = reading.state.logClock;
  LogClock next = place.state.clock;
  // A chunk after the first does not know the first date and time, which
  // were seen before it (its key holds that they were).
  if (clock.firstDateSeen) next.firstDate = clock.firstDate;
  if (clock.firstTimeSeen) {
    next.firstTimeStamp = clock.firstTimeStamp;
    next.firstTimeDate = clock.firstTimeDate;
  }
  clock = std::move(next);
  reading.state.identity = place.state.identity;
  reading.state.connectText = place.state.connectText;
  for (const std::string& line : place.state.lines) {
    reading.view.liveLines().show(reading.screen, line);
  }
  reading.reader.moveTo(place.position, place.counter, place.state.skipping, place.state.line);
}

}  // namespace

ChunkedReading::ChunkedReading(Reading& reading, std::uint64_t logSize, std::uint64_t chunkSize,
                               int threads)
    : pool_(std::make_unique<Pool>()) {
  Pool& pool = *pool_;
  pool.fd = reading.reader.logDescriptor();
  pool.withSessions = reading.keepsNodeTable();
  const std::uint64_t from = reading.reader.position();
  pool.chunks = LineEnds::split(pool.fd, from, logSize, chunkSize, threads,
                                static_cast<std::uint64_t>(reading.reader.lineCounter()) + 1);
  reading.reader.shareFile();
  pool.results.resize(pool.chunks.size());
  counts_.chunks = pool.chunks.size();
  pool.inFlight = static_cast<std::size_t>(threads) * 2;
  const int workers = std::min<int>(threads, static_cast<int>(pool.chunks.size()));
  try {
    for (int i = 0; i < workers; ++i) pool.threads.emplace_back([&pool] { pool.work(); });
  } catch (...) {
    pool.stop();
    throw;
  }
}

ChunkedReading::~ChunkedReading() { pool_->stop(); }

bool ChunkedReading::passStart(Reading& reading) {
  Pool& pool = *pool_;
  for (;;) {
    const std::uint64_t position = reading.reader.position();
    // The chunk under the reading: the last one that begins at or before it.
    while (next_ < pool.chunks.size() && pool.chunks[next_].begin <= position) {
      if (started_) pool.release(current_);
      current_ = next_++;
      cursor_ = 0;
      started_ = true;
    }
    if (!started_) return true;
    ChunkResult* result = pool.wait(current_);
    std::vector<ChunkPlace>& places = result->places;
    while (cursor_ < places.size() && places[cursor_].position < position) ++cursor_;
    if (cursor_ + 1 >= places.size()) return true;
    const ChunkPlace& from = places[cursor_];
    if (from.position != position || from.counter != reading.reader.lineCounter()) return true;
    if (from.key != keyOf(stateOf(reading))) return true;
    const ChunkPlace& to = places.back();
    if (!FigureOps::replayFits(reading.state.stats, result->record, from.figures, to.figures)) {
      places.clear();  // read here: the failure is met at its line
      return true;
    }
    copyReport(result->reportFd, from.reportBytes, to.reportBytes, reading.report);
    // The window's last lines first: the replay leaves the colour.
    moveTo(reading, to);
    reading.analysis.figures.replay(result->record, from.figures, to.figures);
    counts_.linesTaken += static_cast<std::uint64_t>(to.counter - from.counter);
    ++counts_.chunksTaken;
    cursor_ = places.size() - 1;
    if (reading.reader.atEnd()) return false;
  }
}

}  // namespace talmor
