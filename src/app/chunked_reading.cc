#include "app/chunked_reading.h"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/figure_ops.h"
#include "analysis/stretch_summary.h"
#include "failure/run_end.h"
#include "parallel/line_ends.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/signals.h"
#include "screen/last_shows.h"

namespace talmor {

// A noted place of a chunk's reading.
struct ChunkPlace {
  std::uint64_t position = 0;
  FigureRecordPlace figures;  // its line: the line counter there
  std::uint64_t reportBytes = 0;
  std::string key;
  std::string line;  // the reader's current line
  // The first date and time as the chunk's reading has them (which its key
  // leaves out): the reading's own once they were seen there.
  std::array<std::string, 3> firsts;
};

// What a chunk's reading leaves. A result is used again for a later chunk
// once the run is done with it: its record and its report keep their
// room, so that reading a chunk asks the system for no memory (which every
// thread of the run would wait for).
struct ChunkResult {
  FigureRecord record;
  TextBytes report;  // the chunk's report bytes, from its start
  std::vector<ChunkPlace> places;
  // The record from the first place noted on, summed where it could be.
  StretchSummary summary;

  ChunkResult() = default;
  ChunkResult(const ChunkResult&) = delete;
  ChunkResult& operator=(const ChunkResult&) = delete;
  // Ready for another chunk.
  void clear() {
    record.ops.clear();
    record.texts.clear();
    places.clear();
    summary.clear();
  }
  std::string_view reportPart(std::uint64_t from, std::uint64_t to) const {
    return report.part(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  }
};

namespace {

// Each chunk's reading notes its first kWindow pass starts, the pass start
// after each day line (which sets the date and the foreign section, and
// where the run's reading mostly meets it), and one at least every kStride
// bytes, where a chunk that ended in a failure hands over.
constexpr int kWindow = 64;
constexpr std::uint64_t kStride = std::uint64_t{256} << 10;
// A chunk's reading begins at the last day line before the chunk, when one
// lies no more than kLeadIn bytes before it: by the chunk's first line its
// state has mostly come right by itself.
constexpr std::size_t kLeadIn = std::size_t{64} << 10;
// The most writes in place queued: each holds its chunk's result, and the
// threads take a write before their next chunk.
constexpr std::size_t kQueuedWrites = 4;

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
// figures and the current line (which the next pass reads over), as a
// place's key holds it.
struct PlaceState {
  LogClock clock;
  RemoteIdentity identity;
  std::string connectText;
  bool skipping = false;
  std::array<std::string, 3> lines;  // the window's, oldest first

  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("clock", s.clock, field::Any{});
    v("identity", s.identity, field::Any{});
    v("connect_text", s.connectText, field::Text{});
    v("skipping", s.skipping, field::Any{});
    v("lines", s.lines, field::Text{});
  }
};

// Writes a log clock's fields but its first date and time, which are
// written empty: once seen they are never looked at again, and a chunk's
// reading does not know them.
struct ClockKey {
  FieldWriter& writer;
  const LogClock& clock;

  template <class T, class Kind>
  void operator()(const char* name, const T& value, const Kind& kind) {
    if constexpr (std::is_same_v<T, std::string>) {
      static const std::string kNone;
      const bool first = &value == &clock.firstDate || &value == &clock.firstTimeStamp ||
                         &value == &clock.firstTimeDate;
      writer(name, first ? kNone : value, kind);
    } else {
      writer(name, value, kind);
    }
  }
};

// The state at a pass start as bytes to compare: the fields of its
// PlaceState in their order, the first date and time left empty. Written
// straight from the reading, nothing copied: a chunk's reading notes many
// places.
std::string keyOf(Reading& reading) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter writer(out);
  const LogClock& clock = reading.state.logClock;
  ClockKey clockKey{writer, clock};
  walkFields(clock, clockKey);
  writer.record(reading.state.identity);
  writer("connect_text", reading.state.connectText, field::Text{});
  writer("skipping", reading.reader.skipping(), field::Any{});
  const LiveWindow& window = reading.view.liveLines();
  out.text(window.older());
  out.text(window.previous());
  out.text(window.current());
  return bytes;
}

// The watch of a chunk's reading: notes its places, stops it at the first
// pass start at or after the chunk's end.
struct ChunkWatch {
  const LogChunk& chunk;
  ChunkResult& result;
  TextOutput& report;
  // What sums the record from the first place on; null: nothing.
  StretchSummer* summer = nullptr;
  int passes = 0;
  std::uint64_t nextStride = 0;

  void note(Reading& reading) {
    if (result.places.empty() && summer != nullptr) {
      summer->begin(result.summary, result.record, reading.reader.lineCounter());
      reading.analysis.figures.sumInto(summer);
    }
    ChunkPlace& place = result.places.emplace_back();
    place.position = reading.reader.position();
    place.figures = {result.record.ops.size(), result.record.texts.size(),
                     reading.reader.lineCounter()};
    place.reportBytes = report.size();
    place.key = keyOf(reading);
    place.line = reading.reader.line().text();
    const LogClock& clock = reading.state.logClock;
    place.firsts = {clock.firstDate, clock.firstTimeStamp, clock.firstTimeDate};
  }
  bool passStart(Reading& reading) {
    const std::uint64_t position = reading.reader.position();
    if (position < chunk.begin) return true;  // the lead-in
    if (position >= chunk.end) {
      note(reading);
      return false;
    }
    const bool afterDayLine = reading.reader.line().word(1) == "----------";
    if (passes < kWindow || afterDayLine || position >= nextStride) {
      note(reading);
      if (passes >= kWindow || nextStride == 0) nextStride = position + kStride;
    }
    ++passes;
    return true;
  }
  void reachedEnd(Reading& reading) { note(reading); }
};

// Where a chunk's reading begins (see kLeadIn), and the number of the line
// there: the start of the last day line in the kLeadIn bytes before the
// chunk, or the chunk's own start. A read error leaves the chunk's start.
std::pair<std::uint64_t, std::uint64_t> leadIn(int fd, const LogChunk& chunk, std::uint64_t from) {
  if (chunk.begin <= from) return {chunk.begin, chunk.firstLine};
  const std::uint64_t base = chunk.begin - std::min<std::uint64_t>(kLeadIn, chunk.begin - from);
  std::vector<char> bytes(static_cast<std::size_t>(chunk.begin - base) + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(base + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < bytes.size() - 1) return {chunk.begin, chunk.firstLine};
  const std::size_t size = bytes.size() - 1;  // the byte at the chunk's start is the last
  constexpr std::string_view kMark = "----------";
  for (std::size_t at = size; at-- > 0;) {
    const char c = bytes[at];
    if (c != '\n' && c != '\r') continue;
    if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
    const std::size_t start = at + 1;
    if (start + kMark.size() > size ||
        std::string_view(bytes.data() + start, kMark.size()) != kMark) {
      continue;
    }
    const int next = got > size ? static_cast<unsigned char>(bytes[size]) : -1;
    const std::uint64_t lines = LineEnds::countIn(bytes.data() + start, size - start, next);
    return {base + start, chunk.firstLine - lines};
  }
  return {chunk.begin, chunk.firstLine};
}

// Bytes of a chunk's report to be put at their place in the run's report.
struct PlacedWrite {
  std::shared_ptr<ChunkResult> result;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint64_t at = 0;
};

}  // namespace

struct ChunkedReading::Pool {
  int fd = -1;
  bool withSessions = false;
  // Whether the chunks' threads sum their stretches (see kSummingThreads).
  bool summing = false;
  std::vector<LogChunk> chunks;
  // The workers count the chunks' lines in turn, between their readings:
  // a chunk is read once the number of its first line is known, which the
  // first `linesKnown` are. Where a count fails (a read error, a stop
  // signal) the chunks after it are never read: the run's reading reads
  // them itself.
  std::vector<std::uint64_t> lines;
  std::vector<std::uint8_t> counted;
  std::size_t countClaimed = 0;
  std::size_t linesKnown = 0;
  bool countStopped = false;
  std::vector<std::shared_ptr<ChunkResult>> results;  // null when there was no room
  std::vector<std::uint8_t> readDone;  // 1 once chunk i was read
  std::size_t inFlight = 0;  // the most chunks claimed and not yet released
  std::size_t claimed = 0;
  std::size_t released = 0;
  // The report's writes in place, their first failure, how many are left.
  TextOutput* runReport = nullptr;
  std::deque<PlacedWrite> writes;
  std::size_t writing = 0;
  int writeError = 0;
  // The shows of the stretch the run's reading takes.
  LastShows shows;
  // Results the run is done with, to be used again.
  std::vector<std::shared_ptr<ChunkResult>> spares;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  // The workers wait on the first for a chunk to read or a write to do;
  // those with no chunk left to read (or no reading of their own) on the
  // second, for a write only; the run's reading on the third, for a chunk
  // read or the writes done.
  std::condition_variable forWorkers;
  std::condition_variable forWrites;
  std::condition_variable forRun;
  std::vector<std::thread> threads;

  // Whether a chunk's lines are left to count: those of every chunk but
  // the last (no chunk's first line depends on it).
  bool canCount() const { return !countStopped && countClaimed + 1 < chunks.size(); }
  // Whether the chunk to be read next may be: the number of its first line
  // is known, or never will be.
  bool canRead() const {
    return claimed < released + inFlight && (claimed < linesKnown || countStopped);
  }

  void work() {
    ::pthread_setname_np(::pthread_self(), "talmor-chunk");
    std::unique_ptr<Worker> worker;
    try {
      worker = std::make_unique<Worker>(cancelled);
    } catch (...) {  // no room: this thread reads nothing
    }
    std::vector<char> countBuffer;
    for (;;) {
      std::unique_lock lock(mutex);
      // Chunks the run's reading has gone past are not read.
      if (claimed < released) claimed = released;
      // Nothing (more) to read: only writes, until the run is done. Such a
      // thread never waits where a chunk to be read is announced.
      const bool reads = worker && claimed < chunks.size();
      (reads ? forWorkers : forWrites).wait(lock, [this, reads] {
        return cancelled || !writes.empty() ||
               (reads && (claimed >= chunks.size() || canRead() || canCount()));
      });
      if (cancelled) return;
      // Writes first: they free what chunks read before hold.
      if (!writes.empty()) {
        writeOne(lock);
        continue;
      }
      if (claimed < released) claimed = released;
      if (claimed >= chunks.size()) continue;
      if (!canRead()) {
        if (canCount()) countOne(lock, countBuffer);
        continue;
      }
      const std::size_t index = claimed++;
      std::shared_ptr<ChunkResult> result;
      if (index < linesKnown && !spares.empty()) {
        result = std::move(spares.back());
        spares.pop_back();
      }
      const bool known = index < linesKnown;
      lock.unlock();
      if (known && !result) {
        try {
          result = std::make_shared<ChunkResult>();
        } catch (...) {  // no room: the chunk has nothing to take
        }
      }
      if (result) read(*worker, index, *result);
      lock.lock();
      results[index] = result;
      readDone[index] = 1;
      // Released while it was read: of no more use.
      if (index < released) letGo(results[index]);
      lock.unlock();
      forRun.notify_all();
    }
  }

  // Counts the lines of the next chunk left to count; `lock` holds the
  // mutex, and does again when this returns. The numbers of the first
  // lines of the chunks after those counted become known.
  void countOne(std::unique_lock<std::mutex>& lock, std::vector<char>& buffer) {
    const std::size_t index = countClaimed++;
    lock.unlock();
    std::uint64_t found = 0;
    bool done = true;
    try {
      found = LineEnds::linesIn(fd, chunks[index], false, buffer);
    } catch (...) {  // a read error, a stop signal, no room
      done = false;
    }
    lock.lock();
    if (!done) {
      countStopped = true;
    } else {
      lines[index] = found;
      counted[index] = 1;
      const std::size_t before = linesKnown;
      while (linesKnown < chunks.size() && counted[linesKnown - 1] != 0) {
        chunks[linesKnown].firstLine = chunks[linesKnown - 1].firstLine + lines[linesKnown - 1];
        ++linesKnown;
      }
      if (linesKnown == before) return;
    }
    forWorkers.notify_all();
  }

  // What a worker reads its chunks with, one after another.
  struct Worker {
    explicit Worker(const std::atomic<bool>& cancelled) : console(cancelled) {}
    TextScreen screen;
    WorkerConsole console;
    TextOutput report;
    int pauseFlag = 0;
    int beepFlag = 0;
    Reading reading{screen, console, report, pauseFlag, beepFlag};
    StretchSummer summer{console};
  };

  // Reads chunk `index` into `result`; whatever ends the reading early
  // leaves the places noted before it.
  void read(Worker& worker, std::size_t index, ChunkResult& result) {
    const LogChunk& chunk = chunks[index];
    Reading& reading = worker.reading;
    TextOutput& report = worker.report;
    try {
      report.attachMemory(result.report);
      // The guess: nothing known, but that a chunk after the first comes
      // after the log's first date and time.
      reading.state = AnalysisState{};
      if (index > 0) {
        reading.state.logClock.firstDateSeen = true;
        reading.state.logClock.firstTimeSeen = true;
      }
      RecordedSessions sessions(result.record);
      if (withSessions) reading.analysis.reportSessionsTo(sessions);
      reading.analysis.figures.recordInto(&result.record, &reading.reader.lineCounterPlace());
      const auto [start, firstLine] = leadIn(fd, chunk, chunks.front().begin);
      reading.reader.openShared(fd, nullptr, start, static_cast<std::int32_t>(firstLine - 1),
                                false);
      // The record summed as well, where the threads are many.
      ChunkWatch watch{.chunk = chunk,
                       .result = result,
                       .report = report,
                       .summer = summing ? &worker.summer : nullptr};
      try {
        readPasses(reading, watch);
      } catch (const EndOfLog&) {
      } catch (const Aborted&) {
      } catch (const Failure&) {
      }
      reading.analysis.figures.sumInto(nullptr);
      if (!result.places.empty()) worker.summer.end(result.record, result.places.back().figures);
      reading.analysis.reportSessionsTo(reading.ignoredSessions);
      report.close();
    } catch (...) {  // no room, or the chunk's report not written: nothing taken
      reading.analysis.figures.sumInto(nullptr);
      worker.summer.drop();
      reading.analysis.reportSessionsTo(reading.ignoredSessions);
      report.abandon();
      result.places.clear();
    }
  }

  // The result of chunk `index` once it is read; null when there was no
  // room for one.
  std::shared_ptr<ChunkResult> wait(std::size_t index) {
    std::unique_lock lock(mutex);
    forRun.wait(lock, [&] { return readDone[index] != 0; });
    return results[index];
  }

  // Drops a hold of a result; the last one makes it a spare. The mutex is
  // held. Nothing else can take a hold of it once it is the only one.
  void letGo(std::shared_ptr<ChunkResult>& result) {
    if (result && result.use_count() == 1) {
      result->clear();
      try {
        spares.push_back(std::move(result));
      } catch (...) {  // no room for the list: the result goes
      }
    }
    result.reset();
  }

  // The run's reading is done with chunk `index`, and with `hold`, its
  // hold of that chunk's result.
  void release(std::size_t index, std::shared_ptr<ChunkResult>& hold) {
    {
      std::lock_guard lock(mutex);
      if (index < claimed && readDone[index] != 0) letGo(results[index]);
      letGo(hold);
      released = index + 1;
    }
    forWorkers.notify_one();
  }

  // Does the first write queued; `lock` holds the mutex, and does again
  // when this returns.
  void writeOne(std::unique_lock<std::mutex>& lock) {
    PlacedWrite write = std::move(writes.front());
    writes.pop_front();
    lock.unlock();
    const int error =
        runReport->writeInPlace(write.at, write.result->reportPart(write.from, write.to));
    lock.lock();
    letGo(write.result);
    if (error != 0 && writeError == 0) writeError = error;
    if (--writing == 0) forRun.notify_all();
  }

  // Queues a write; while more than kQueuedWrites are queued, the run's
  // reading does them itself, so that what they hold stays bounded.
  void place(PlacedWrite write) {
    std::unique_lock lock(mutex);
    writes.push_back(std::move(write));
    ++writing;
    forWorkers.notify_one();
    forWrites.notify_one();
    while (writes.size() > kQueuedWrites) writeOne(lock);
  }

  // Waits until every write in place is done; their first failure, or 0.
  int finishWrites() {
    std::unique_lock lock(mutex);
    forRun.wait(lock, [this] { return writing == 0; });
    return writeError;
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    forWorkers.notify_all();
    forWrites.notify_all();
    forRun.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
};

namespace {

// The reading goes on from `place` (its log at the place's byte), in the
// state noted there.
void moveTo(Reading& reading, const ChunkPlace& place) {
  PlaceState state;
  RecordReader in(place.key);
  FieldReader(in, FieldLimits{}).record(state);
  if (!in.ok()) throw Failure{kCodeOutOfMemory};
  LogClock& clock = reading.state.logClock;
  // A chunk after the first does not know the first date and time, which
  // were seen before it (its key holds that they were); where they were
  // not, the chunk's reading has them as the reading would.
  state.clock.firstDate = clock.firstDateSeen ? clock.firstDate : place.firsts[0];
  state.clock.firstTimeStamp = clock.firstTimeSeen ? clock.firstTimeStamp : place.firsts[1];
  state.clock.firstTimeDate = clock.firstTimeSeen ? clock.firstTimeDate : place.firsts[2];
  clock = std::move(state.clock);
  reading.state.identity = std::move(state.identity);
  reading.state.connectText = std::move(state.connectText);
  for (const std::string& line : state.lines) reading.view.liveLines().show(reading.screen, line);
  reading.reader.moveTo(place.position, place.figures.line, state.skipping, place.line);
}

}  // namespace

ChunkedReading::ChunkedReading(Reading& reading, std::uint64_t logSize, std::uint64_t chunkSize,
                               int threads)
    : pool_(std::make_unique<Pool>()) {
  // A chunk's record and report are large blocks made on one thread and
  // let go on another. The C library would keep such blocks in each
  // thread's heap once one of them was given back, and the memory of the
  // run would grow with the threads and the log; at a fixed threshold they
  // are mapped and unmapped each.
  ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
  Pool& pool = *pool_;
  pool.fd = reading.reader.logDescriptor();
  pool.withSessions = reading.keepsNodeTable();
  pool.summing = !pool.withSessions && threads >= ChunkedReading::kSummingThreads;
  pool.runReport = &reading.report;
  const std::uint64_t from = reading.reader.position();
  pool.chunks = LineEnds::bounds(pool.fd, from, logSize, chunkSize);
  if (!pool.chunks.empty()) {
    pool.chunks.front().firstLine = static_cast<std::uint64_t>(reading.reader.lineCounter()) + 1;
    pool.linesKnown = 1;
  }
  reading.reader.shareFile();
  pool.lines.resize(pool.chunks.size());
  pool.counted.resize(pool.chunks.size());
  pool.results.resize(pool.chunks.size());
  pool.readDone.resize(pool.chunks.size());
  counts_.chunks = pool.chunks.size();
  pool.inFlight = static_cast<std::size_t>(threads) + 1;
  const int workers = std::min<int>(threads, static_cast<int>(pool.chunks.size()));
  try {
    for (int i = 0; i < workers; ++i) pool.threads.emplace_back([&pool] { pool.work(); });
  } catch (...) {
    pool.stop();
    throw;
  }
}

ChunkedReading::~ChunkedReading() { pool_->stop(); }

void ChunkedReading::finish(TextOutput& report) {
  const int error = pool_->finishWrites();
  if (error != 0) report.failInPlace(error);
}

bool ChunkedReading::passStart(Reading& reading) {
  Pool& pool = *pool_;
  for (;;) {
    const std::uint64_t position = reading.reader.position();
    // The chunk under the reading: the last one that begins at or before it.
    if (next_ < pool.chunks.size() && pool.chunks[next_].begin <= position) {
      while (next_ < pool.chunks.size() && pool.chunks[next_].begin <= position) {
        if (started_) pool.release(current_, chunk_);
        current_ = next_++;
        started_ = true;
      }
      cursor_ = 0;
      chunk_ = pool.wait(current_);
    }
    if (!started_ || !chunk_) return true;
    std::vector<ChunkPlace>& places = chunk_->places;
    while (cursor_ < places.size() && places[cursor_].position < position) ++cursor_;
    if (cursor_ + 1 >= places.size()) return true;
    const ChunkPlace& from = places[cursor_];
    if (from.position != position || from.figures.line != reading.reader.lineCounter()) {
      return true;
    }
    if (from.key != keyOf(reading)) return true;
    const ChunkPlace& to = places.back();
    // The figures' operations first. Where one takes a figure out of its
    // range, the figures and the window go back to what they were, and the
    // stretch is read here, which meets the failure at its line.
    const Statistics before = reading.state.stats;
    const TextScreen::Picture picture = reading.screen.picture();
    try {
      // Without a node table the window's figures are shown once each,
      // where that leaves the window as showing them one by one does.
      FigureOps& figures = reading.analysis.figures;
      // A stretch summed by the chunk's thread takes a few steps here.
      if (!pool.withSessions && figures.replaySummed(chunk_->record, chunk_->summary,
                                                     from.figures, to.figures, pool.shows)) {
        ++counts_.chunksSummed;
      } else if (pool.withSessions || !figures.replayKeepingShows(chunk_->record, from.figures,
                                                                  to.figures, pool.shows)) {
        figures.replay(chunk_->record, from.figures, to.figures);
      }
    } catch (const Failure&) {
      reading.state.stats = before;
      reading.screen.show(picture);
      places.clear();
      return true;
    }
    TextOutput& report = reading.report;
    if (report.takesRoom()) {
      const std::uint64_t at = report.leaveRoom(to.reportBytes - from.reportBytes);
      pool.place({.result = chunk_, .from = from.reportBytes, .to = to.reportBytes, .at = at});
    } else {
      report.write(chunk_->reportPart(from.reportBytes, to.reportBytes));
    }
    // The window's last lines, in the colour the replay left.
    const std::uint8_t attribute = reading.screen.attribute();
    moveTo(reading, to);
    reading.screen.setAttribute(attribute);
    counts_.linesTaken += static_cast<std::uint64_t>(to.figures.line - from.figures.line);
    ++counts_.chunksTaken;
    cursor_ = places.size() - 1;
    if (reading.reader.atEnd()) return false;
  }
}

}  // namespace talmor
