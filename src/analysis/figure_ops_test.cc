// A reading that records its figures' operations, played back on fresh
// figures, gives what a reading that applies them gives: the statistics
// bit for bit, the window cell for cell, the node table row for row; and a
// replay that takes a figure out of its range fails as applying does.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/clock_steps.h"
#include "analysis/figure_ops.h"
#include "analysis/incoming_call.h"
#include "analysis/outgoing_call.h"
#include "analysis/session_lines.h"
#include "analysis/statistics.h"
#include "analysis/stretch_summary.h"
#include "failure/run_end.h"
#include "nodes/node_table.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "screen/last_shows.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// Reads the whole log open in `h` as the program's main loop does: one
// pass per line taken, the steps, then the analysis the line starts; the
// session left open at the end closed.
// `atPassStart` is called at the top of each pass.
template <class Hook>
void readAll(AnalysisHarness& h, Hook atPassStart) {
  AnalysisContext& context = h.analysis;
  try {
    while (!h.reader.atEnd()) {
      atPassStart();
      context.call.clear();
      h.reader.take();
      daySeparatorStep(context);
      timeStampStep(context);
      if (context.line().word(3) == "RING") IncomingCall::run(context);
      if (context.line().word(3) == "Calling") OutgoingCall::run(context);
      if (context.line().chars(13, 38) == "Mail received, errorlevel=") tossTiming(context);
    }
  } catch (const EndOfLog&) {
  }
  SessionLines::logEnded(context);
}

void readAll(AnalysisHarness& h) {
  readAll(h, [] {});
}

std::string bytesOf(const Statistics& stats) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter(out).record(stats);
  return bytes;
}

// Every row of the table, its address first, in the table's order.
std::string bytesOf(const NodeTable& table) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter fields(out);
  for (const NodeListing& listing : table.sorted()) {
    out.text(listing.address);
    fields.record(*listing.row);
    out.text(table.dates().at(listing.row->lastDate));
  }
  return bytes;
}

std::string bytesOf(const TextScreen::Picture& picture) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter(out).record(picture);
  return bytes;
}

// How a record is played back: one operation at a time with the node
// table; without it, the figures shown once per stretch where that is
// kept; or that, the stretch from the first split on summed by the
// recording reading where the summary stands for it.
enum class Playback { OneByOne, KeepingShows, Summed };

// A reading applying its operations, one recording them, and the record
// played back on fresh figures (in one go or from `splits` places on, the
// splits taken at the first pass start from there), `keptStretches` of
// the stretches with the shows kept.
struct ThreeReadings {
  AnalysisHarness applied;
  AnalysisHarness recorded;
  AnalysisHarness replayed;
  NodeTable appliedNodes;
  NodeTable replayedNodes;
  FigureRecord record;
  RecordedSessions recordedSessions{record};
  FigureRecordPlace end;
  LastShows shows;
  StretchSummer summer{recorded.console};
  StretchSummary summary;
  int keptStretches = 0;
  int summedStretches = 0;

  ThreeReadings(std::string_view log, std::vector<std::size_t> splits,
                Playback playback = Playback::OneByOne) {
    const bool keepingShows = playback != Playback::OneByOne;
    // An alert that beeps or waits is not put off: a run as with /NB /NP.
    if (keepingShows) {
      for (AnalysisHarness* h : {&applied, &recorded, &replayed}) h->pauseFlag = h->beepFlag = 0;
    }
    applied.analysis.reportSessionsTo(appliedNodes);
    applied.openLog(log);
    readAll(applied);

    if (!keepingShows) recorded.analysis.reportSessionsTo(recordedSessions);
    recorded.analysis.figures.recordInto(&record, &recorded.reader.lineCounterPlace());
    recorded.openLog(log);
    // Summed: split at the first pass start at or after each split, where
    // a chunk's reading notes its places; the summary from the first on.
    std::vector<FigureRecordPlace> places;
    readAll(recorded, [&] {
      if (playback != Playback::Summed || places.size() == splits.size() ||
          record.ops.size() < splits[places.size()]) {
        return;
      }
      places.push_back({record.ops.size(), record.texts.size(), recorded.reader.lineCounter()});
      if (places.size() == 1) {
        summer.begin(summary, record, recorded.reader.lineCounter());
        recorded.analysis.figures.sumInto(&summer);
      }
    });
    recorded.analysis.figures.sumInto(nullptr);

    if (!keepingShows) replayed.analysis.reportSessionsTo(replayedNodes);
    // The window's last lines are the reading's, not the figures'; the
    // replay leaves the colour, so they go first.
    const LiveWindow& lines = recorded.view.liveLines();
    for (std::string_view line : {lines.older(), lines.previous(), lines.current()}) {
      replayed.view.liveLines().show(replayed.screen, line);
    }
    end = {record.ops.size(), record.texts.size(), recorded.reader.lineCounter()};
    if (playback == Playback::Summed) {
      summer.end(record, end);
    } else {
      for (std::size_t split : splits) places.push_back(placeAt(split));
    }
    FigureRecordPlace from;
    const auto replay = [&](const FigureRecordPlace& to) {
      FigureOps& figures = replayed.analysis.figures;
      if (playback == Playback::Summed && from.op == summary.from && to.op == end.op &&
          figures.replaySummed(record, summary, from, to, shows)) {
        ++summedStretches;
      } else if (keepingShows && figures.replayKeepingShows(record, from, to, shows)) {
        ++keptStretches;
      } else {
        figures.replay(record, from, to);
      }
      from = to;
    };
    // Summed, the stretches after the first place go as one.
    if (playback == Playback::Summed && !places.empty()) places.resize(1);
    for (const FigureRecordPlace& place : places) replay(place);
    replay(end);
  }

  // The place before operation `op`: its text, and the line counter of
  // the last operation before it made on a line.
  FigureRecordPlace placeAt(std::size_t op) const {
    FigureRecordPlace place{.op = op};
    for (std::size_t i = 0; i < op; ++i) {
      place.text += record.ops[i].text;
      if (record.ops[i].line != 0) place.line = record.ops[i].line;
    }
    return place;
  }
};

std::string sample() {
  return readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG");
}

TEST(FigureOps, AReplayedRecordGivesTheFiguresTheWindowAndTheNodesOfTheReading) {
  struct Case {
    const char* what;
    std::string log;
  } cases[] = {
      {"the sample", sample()},
      {"calls both ways with errors",
       crlf({"----------  Mon 01 Jan 96, FD 2.20.mL", "+  1:25:22  RING",
             "+  1:25:42  CONNECT 24000/ARQ/V34", "+  1:25:44  Red Rock, Sydney, 3:555/906",
             "*  1:25:46  Sent 00001234.REQ, 100, 50 cps",
             "*  1:25:50  Rcvd 00000D84.MO1, 1000, (incomplete)",
             "!  1:25:51  Unexpected end of batch",
             "*  1:25:52  Rcvd NEWS.TXT, 5120, 512 cps", "+  1:25:55  From 3:555/906, 0:33, 15",
             "=  5:00:00  Calling Night Owl, 1:234/5", "+  5:00:20  CONNECT 2400",
             "+  5:00:22  Connected to Night Owl, Perth, 1:234/5",
             "*  5:00:30  Sent 000089a0.pkt, 6260, 240 cps",
             "*  5:00:40  Sent FDUTIL.EXE, 9999, (incomplete)",
             "+  5:01:00  To 1:234/5, 1:00, 120", "?  5:02:00  Session handshake failure",
             "=  5:03:00  Mail received, errorlevel=3", "+  5:04:00  Begin, FrontDoor 2.20.mL"})},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::size_t>& splits :
         {std::vector<std::size_t>{}, std::vector<std::size_t>{1, 2, 17},
          std::vector<std::size_t>{5, 6, 7, 8, 9, 10, 11, 12, 13}}) {
      ThreeReadings r(c.log, splits);
      ASSERT_GT(r.record.ops.size(), splits.empty() ? 0 : splits.back()) << c.what;
      EXPECT_EQ(bytesOf(r.replayed.state.stats), bytesOf(r.applied.state.stats)) << c.what;
      EXPECT_EQ(bytesOf(r.replayedNodes), bytesOf(r.appliedNodes)) << c.what;
      EXPECT_EQ(bytesOf(r.replayed.screen.picture()), bytesOf(r.applied.screen.picture()))
          << c.what;
      EXPECT_GT(r.appliedNodes.size(), 0u) << c.what;
      // The recording reading changed no figure of its own.
      EXPECT_EQ(bytesOf(r.recorded.state.stats), bytesOf(Statistics{})) << c.what;
      EXPECT_EQ(r.replayed.state.stats.costTotal, r.applied.state.stats.costTotal) << c.what;
    }
  }
}

TEST(FigureOps, ARecordReplayedWithTheShowsKeptGivesTheFiguresAndTheWindowOfTheReading) {
  // Bytes of a class that pass from kilobytes to megabytes, and a count
  // that goes past 1000 files: stretches across those are not kept, nor is
  // the one with the first date and time; the others are.
  std::vector<std::string> lines = {"----------  Mon 01 Jan 96, FD 2.20.mL"};
  for (int call = 0; call < 1100; ++call) {
    lines.push_back("+  1:25:22  RING");
    lines.push_back("+  1:25:42  CONNECT 24000/ARQ/V34");
    lines.push_back("+  1:25:44  Red Rock, Sydney, 3:555/906");
    lines.push_back("*  1:25:46  Sent 0000" + std::to_string(1000 + call) + ".PKT, 9000, 50 cps");
    lines.push_back("*  1:25:52  Rcvd NEWS.TXT, 5120, 512 cps");
    if (call % 7 == 0) lines.push_back("!  1:25:53  Unexpected end of batch");
    lines.push_back("+  1:25:55  From 3:555/906, 0:33, 15");
  }
  std::string growing;
  for (const std::string& line : lines) growing += line + "\r\n";
  struct Case {
    const char* what;
    std::string log;
    std::vector<std::size_t> splits;
  } cases[] = {
      {"the sample in one", sample(), {}},
      {"the sample in stretches", sample(), {3, 40, 41, 200}},
      {"a growing log in one", growing, {}},
      {"a growing log in stretches", growing, {100, 2000, 4000, 6000}},
  };
  for (const Case& c : cases) {
    for (Playback playback : {Playback::KeepingShows, Playback::Summed}) {
      ThreeReadings r(c.log, c.splits, playback);
      ASSERT_GT(r.record.ops.size(), c.splits.empty() ? 0 : c.splits.back()) << c.what;
      // The first stretch has the first date and time: never kept, nor summed.
      EXPECT_EQ(r.keptStretches + r.summedStretches > 0, !c.splits.empty()) << c.what;
      if (playback == Playback::Summed) {
        EXPECT_EQ(r.summedStretches, c.splits.empty() ? 0 : 1) << c.what;
      }
      EXPECT_EQ(bytesOf(r.replayed.state.stats), bytesOf(r.applied.state.stats)) << c.what;
      EXPECT_EQ(bytesOf(r.replayed.screen.picture()), bytesOf(r.applied.screen.picture()))
          << c.what;
      EXPECT_EQ(r.replayed.screen.attribute(), r.applied.screen.attribute()) << c.what;
      EXPECT_EQ(r.replayed.screen.row(), r.applied.screen.row()) << c.what;
      EXPECT_EQ(r.replayed.screen.column(), r.applied.screen.column()) << c.what;
    }
  }
}

TEST(FigureOps, AReplayThatTakesAFigureOutOfItsRangeFailsAsApplyingDoes) {
  AnalysisHarness h;
  FigureRecord record;
  std::int32_t counter = 7;
  h.analysis.figures.recordInto(&record, &counter);
  h.analysis.figures.speedClasses("33600/ARQ");
  h.analysis.figures.cost(3.0e38f);
  const FigureRecordPlace afterCost{record.ops.size(), record.texts.size(), counter};
  counter = 8;
  h.analysis.figures.completeFile(Direction::Sent, true, INT64_MAX / 2 + 1, 0.0, 1.0f);
  const FigureRecordPlace afterFile{record.ops.size(), record.texts.size(), counter};

  Statistics fresh;
  Statistics nearlyFullCost;
  nearlyFullCost.costTotal = 3.0e38f;
  Statistics nearlyFullBytes;
  nearlyFullBytes.setSpeedClasses("33600/ARQ");
  nearlyFullBytes.bytesSent[static_cast<std::size_t>(nearlyFullBytes.pollClass)] = INT64_MAX / 2 + 1;
  struct Case {
    const char* what;
    const Statistics& stats;
    FigureRecordPlace from;
    FigureRecordPlace to;
    bool fails;
  } cases[] = {
      {"everything on fresh figures", fresh, {}, afterFile, false},
      {"the cost past the single-precision range", nearlyFullCost, {}, afterCost, true},
      {"the file only, cost nearly full", nearlyFullCost, afterCost, afterFile, false},
      {"the bytes past the 64-bit range", nearlyFullBytes, {}, afterFile, true},
      {"the cost only, bytes nearly full", nearlyFullBytes, {}, afterCost, false},
      {"nothing", nearlyFullCost, afterCost, afterCost, false},
  };
  for (const Case& c : cases) {
    for (bool keepingShows : {false, true}) {
      AnalysisHarness other;
      other.pauseFlag = other.beepFlag = 0;  // as with /NB /NP
      other.state.stats = c.stats;
      const std::string picture = bytesOf(other.screen.picture());
      LastShows shows;
      int code = 0;
      try {
        if (!keepingShows || !other.analysis.figures.replayKeepingShows(record, c.from, c.to, shows)) {
          other.analysis.figures.replay(record, c.from, c.to);
        }
      } catch (const Failure& failure) {
        code = failure.code;
      }
      EXPECT_EQ(code, c.fails ? 6 : 0) << c.what;
      // Failing, a replay that keeps the shows has shown nothing yet.
      if (keepingShows && c.fails) {
        EXPECT_EQ(bytesOf(other.screen.picture()), picture) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace talmor
