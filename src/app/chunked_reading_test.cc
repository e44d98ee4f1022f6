// The reading in chunks on several threads, in this process: over a log
// of a few hundred KB at small chunk sizes it leaves the report, the
// figures, the window and the node table that one pass leaves, and takes
// most of its lines from the chunks' records. Built into the thread tests
// too, where ThreadSanitizer watches the workers and the run's reading.
#include "app/chunked_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/session_lines.h"
#include "app/reading.h"
#include "failure/run_end.h"
#include "platform/open_files.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// A log of about 600 KB: the sample, then the sample again with every
// other day a foreign section and a run of unexpected passwords in a call.
std::string generatedLog() {
  const std::string sample = readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG");
  std::string log = sample;
  int day = 0;
  for (std::size_t at = 0; at < sample.size();) {
    std::size_t end = sample.find("\r\n", at);
    if (end == std::string::npos) end = sample.size();
    std::string line = sample.substr(at, end - at);
    at = end + 2;
    if (line.starts_with("----------") && ++day % 2 == 0) {
      const std::size_t fd = line.find("FD 2.20.mL");
      if (fd != std::string::npos) line.replace(fd, 10, "FastEcho 1.45");
      line += "\r\n+  1:11:45  RING\r\n+  1:11:54  CONNECT 2400";
    }
    if (line.ends_with("SysOp: Mick Doyle")) {
      for (int n = 0; n < 5; ++n) line += "\r\n+  1:11:58  Unexpected password, 'GUEST' for 3:633/301";
    }
    log += line + "\r\n";
  }
  return log;
}

// What a reading leaves: the report's bytes, the figures, the window and
// the node table, as bytes to compare.
struct Left {
  std::string report;
  std::string figures;
  std::string window;
  std::string nodes;
  ChunkedReading::Counts counts;
};

// Reads `logPath` on `threads` threads in chunks of `chunkSize` bytes (1
// thread: one pass), with the node table or without it.
Left readLog(const TempDirectory& dir, std::uint64_t logSize, int threads,
             std::uint64_t chunkSize, bool withNodes = true) {
  TextScreen screen;
  ScriptedConsole console;
  OpenFiles openFiles;
  TextOutput report;
  int pauseFlag = 0;
  int beepFlag = 0;
  Reading reading(screen, console, report, pauseFlag, beepFlag);
  if (withNodes) reading.keepNodeTable();
  report.create(dir.path("REPORT." + std::to_string(threads) + "." + std::to_string(chunkSize) +
                         (withNodes ? "" : ".plain")),
                openFiles);
  reading.reader.open(dir.path("FD.LOG"), openFiles);
  Left left;
  try {
    if (threads > 1) {
      ChunkedReading chunks(reading, logSize, chunkSize, threads);
      try {
        readPasses(reading, chunks);
      } catch (const EndOfLog&) {
      }
      // The report's bytes taken from the chunks are written by then.
      chunks.finish(report);
      left.counts = chunks.counts();
    } else {
      NoPassWatch none;
      readPasses(reading, none);
    }
  } catch (const EndOfLog&) {
  }
  SessionLines::logEnded(reading.analysis);
  report.flush();
  left.report = readWholeFile(report.writtenSoFarPath());
  RecordWriter figures(left.figures);
  FieldWriter(figures).record(reading.state.stats);
  RecordWriter window(left.window);
  FieldWriter(window).record(screen.picture());
  RecordWriter nodes(left.nodes);
  for (const NodeListing& listing : reading.nodeTable.sorted()) {
    nodes.text(listing.address);
    FieldWriter(nodes).record(*listing.row);
    nodes.text(reading.nodeTable.dates().at(listing.row->lastDate));
  }
  reading.reader.close();
  report.abandon();
  return left;
}

TEST(ChunkedReading, ChunksOnSeveralThreadsLeaveWhatOnePassLeaves) {
  TempDirectory dir;
  const std::string log = generatedLog();
  ASSERT_GT(log.size(), 500'000u);
  dir.writeFile("FD.LOG", log);
  const Left one = readLog(dir, log.size(), 1, 0);
  const auto lines = static_cast<std::uint64_t>(std::count(log.begin(), log.end(), '\n'));
  ASSERT_GT(one.report.size(), 10'000u);
  ASSERT_GT(one.nodes.size(), 1'000u);
  // Without the node table the chunks' threads sum their stretches.
  const Left plain = readLog(dir, log.size(), 1, 0, false);
  struct Setting {
    int threads;
    std::uint64_t chunkSize;
    bool withNodes;
  } settings[] = {{2, 65536, true},   {4, 2000, true},    {8, 100'000, true}, {15, 1000, true},
                  {3, 4096, true},    {2, 65536, false},  {4, 2000, false},   {8, 100'000, false},
                  {15, 1000, false}};
  for (const Setting& s : settings) {
    const Left got = readLog(dir, log.size(), s.threads, s.chunkSize, s.withNodes);
    const Left& want = s.withNodes ? one : plain;
    const std::string what = std::to_string(s.threads) + " threads, chunks of " +
                             std::to_string(s.chunkSize) + (s.withNodes ? "" : " without nodes");
    EXPECT_TRUE(got.report == want.report) << what << ": the report";
    EXPECT_TRUE(got.figures == want.figures) << what << ": the figures";
    EXPECT_TRUE(got.window == want.window) << what << ": the window";
    EXPECT_TRUE(got.nodes == want.nodes) << what << ": the node table";
    EXPECT_GT(got.counts.chunks, 1u) << what;
    EXPECT_GT(got.counts.chunksTaken, 0u) << what;
    EXPECT_EQ(got.counts.chunksSummed > 0,
              !s.withNodes && s.threads >= ChunkedReading::kSummingThreads)
        << what;
    // With chunks of more than a day of log, most lines come from the
    // chunks' records, not from the run's reading: a chunk's guess comes
    // right at its first day line.
    if (s.chunkSize >= 65536) {
      EXPECT_GT(got.counts.linesTaken, lines / 2) << what;
    }
  }
}

}  // namespace
}  // namespace talmor
