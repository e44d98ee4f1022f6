// --binkd with --incremental against the binary: a log grown piece by
// piece (cut inside lines and sessions, across New Year) gives after each
// piece the outputs of a full run, going on from its state; a rotated log,
// years that a full run would now give otherwise, and a forged state make
// a full run with a full run's outputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nodes/node_table.h"
#include "app/state_file.h"
#include "binkd/binkd_analysis.h"
#include "binkd/binkd_report.h"
#include "binkd/binkd_state.h"
#include "binkd/binkd_statistics.h"
#include "failure/run_end.h"
#include "platform/record_coding.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"
#include "support/binary_run.h"
#include "support/modified_time.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

const std::string kFixtures = std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/";

// The fixture's log runs from 30 Dec 2026 into 01 Jan 2027: the log's
// modification time on the day of its last dated line, as binkd leaves it.
void setModifiedAsWritten(const std::string& path, const std::string& log) {
  const std::size_t january = log.rfind(" Jan ");
  const std::size_t december = log.rfind(" Dec ");
  const bool pastNewYear =
      january != std::string::npos && (december == std::string::npos || december < january);
  if (pastNewYear) {
    setModified(path, 2027, 1, 1, 23, 59);
  } else {
    setModified(path, 2026, 12, 31, 23, 59);
  }
}

struct Variant {
  const char* name;
  std::vector<std::string> options;
};
const Variant kVariants[] = {
    {"plain", {}},
    {"nodes", {"--nodes"}},
    {"nodes and JSON", {"--nodes", "--json=stats.json"}},
};

struct Place {
  RunHarness h;
  int run(const std::vector<std::string>& options, bool incremental) {
    BinaryRun binary;
    binary.directory = h.directory;
    binary.fd = "/nonexistent";
    binary.arguments = {"--binkd", "/LOG=" + h.path("binkd.log"), "/NP", "/NB",
                        "/BBS=" + h.path("bbs") + "/"};
    binary.arguments.insert(binary.arguments.end(), options.begin(), options.end());
    if (incremental) binary.arguments.push_back("--incremental");
    return runBinary(binary);
  }
  void writeLog(const std::string& log) {
    writeWholeFile(h.path("binkd.log"), log);
    setModifiedAsWritten(h.path("binkd.log"), log);
  }
  ino_t reportInode() {
    struct stat info {};
    return ::stat(h.path("TALMOR.LOG").c_str(), &info) == 0 ? info.st_ino : 0;
  }
  // Every output, the directory's path taken out: the report without its
  // fourth line, the screens, the node summary and the JSON.
  std::string outputs() {
    std::string text = h.readFile("TALMOR.LOG");
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line) at = text.find("\r\n", at) + 2;
    text.erase(at, text.find("\r\n", at) - at);
    for (const char* name : {"bbs/TALMOR.ANS", "bbs/TALMOR.ASC", "bbs/TALMOR.ASL", "TALMOR.NOD",
                             "stats.json"}) {
      text += std::string("|") + name + "|";
      if (h.fileExists(name)) text += h.readFile(name);
    }
    std::string upper = h.directory;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& path : {h.directory, upper}) {
      for (std::size_t p = text.find(path); p != std::string::npos; p = text.find(path, p)) {
        text.replace(p, path.size(), "DIR");
      }
    }
    return text;
  }
  Place() { std::filesystem::create_directory(h.path("bbs")); }
};

// Cuts of the fixture: inside a line, inside sessions (two at once, one
// with its files), just past New Year, in the binary lines, before the
// last line's end, and the end.
std::vector<std::size_t> cutsOf(const std::string& log) {
  return {log.find("SYS Example") + 5,
          log.find('\n', log.find("pwd protected")) + 1,
          log.find('\n', log.find("rcvd: 0df9b0c6.pkt")) + 1,
          log.find("01 Jan 00:00:10") + 3,
          log.find('\n', log.find("01 Jan 00:00:10")) + 1,
          log.find("this is no line") + 7,
          log.find('\n', log.find("reuse.example")) + 1,
          log.size() - 3,
          log.size()};
}

TEST(BinkdIncremental, ALogGrownPieceByPieceGivesTheOutputsOfFullRuns) {
  const std::string log = readWholeFile(kFixtures + "forms.log");
  for (const Variant& variant : kVariants) {
    Place incremental;
    Place full;
    ino_t before = 0;
    for (const std::size_t cut : cutsOf(log)) {
      const std::string part = log.substr(0, cut);
      incremental.writeLog(part);
      full.writeLog(part);
      ASSERT_EQ(incremental.run(variant.options, true), kStatusCompleted)
          << variant.name << " " << cut << incremental.h.readFile("stderr.txt");
      ASSERT_EQ(full.run(variant.options, false), kStatusCompleted) << variant.name << " " << cut;
      EXPECT_TRUE(incremental.outputs() == full.outputs()) << variant.name << " " << cut;
      EXPECT_TRUE(incremental.h.fileExists("TALMOR.STA")) << variant.name << " " << cut;
      // Gone on from the state: the report changed in place.
      if (before != 0) {
        EXPECT_EQ(incremental.reportInode(), before) << variant.name << " " << cut;
      }
      before = incremental.reportInode();
    }
  }
}

// A session open across New Year and the years of a given last year.
std::string sessionOver(const std::string& from, const std::string& to) {
  return "+ " + from + " 23:59:00 [300] incoming session with h [192.0.2.1]\n"
         "+ " + from + " 23:59:01 [300] addr: 1:1/1@fidonet\n"
         "+ " + to + " 00:00:05 [300] rcvd: a.pkt (100, 100.00 CPS, 1:1/1@fidonet)\n"
         "+ " + to + " 00:00:06 [300] done (from 1:1/1@fidonet, OK, S/R: 0/1 (0/100 bytes))\n";
}

TEST(BinkdIncremental, RotationOrOtherYearsMakeAFullRun) {
  const std::string december = "+ 30 Dec 10:00:00 [1] incoming session with h [192.0.2.1]\n"
                               "+ 30 Dec 10:00:01 [1] addr: 1:1/2@fidonet\n"
                               "+ 30 Dec 10:00:02 [1] done (from 1:1/2@fidonet, OK, S/R: 0/0 (0/0 bytes))\n";
  const std::string grown = december + sessionOver("31 Dec", "01 Jan");
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::function<void(Place&)> first;   // the log of the run that saves the state
    std::function<void(Place&)> second;  // the log as the next run finds it
    bool resumed;
    std::vector<std::string> secondOptions = {};  // the next run's, when other
  } cases[] = {
      {"grown, the modification time moved with it", {},
       [&](Place& p) {
         writeWholeFile(p.h.path("binkd.log"), december);
         setModified(p.h.path("binkd.log"), 2026, 12, 30, 23, 59);
       },
       [&](Place& p) {
         writeWholeFile(p.h.path("binkd.log"), grown);
         setModified(p.h.path("binkd.log"), 2027, 1, 1, 23, 59);
       },
       true},
      {"grown, the modification time a year on", {},
       [&](Place& p) {
         writeWholeFile(p.h.path("binkd.log"), december);
         setModified(p.h.path("binkd.log"), 2026, 12, 30, 23, 59);
       },
       [&](Place& p) {
         writeWholeFile(p.h.path("binkd.log"), grown);
         setModified(p.h.path("binkd.log"), 2028, 1, 1, 23, 59);
       },
       false},
      {"grown past New Year with the last year given", {"--year=2027"},
       [&](Place& p) { writeWholeFile(p.h.path("binkd.log"), december); },
       [&](Place& p) { writeWholeFile(p.h.path("binkd.log"), grown); }, false},
      {"another year given", {"--year=2027"},
       [&](Place& p) { writeWholeFile(p.h.path("binkd.log"), december); },
       [&](Place& p) { writeWholeFile(p.h.path("binkd.log"), december); }, false, {"--year=2030"}},
      {"rotated: the log shorter", {},
       [&](Place& p) { p.writeLog(grown); },
       [&](Place& p) {
         std::filesystem::rename(p.h.path("binkd.log"), p.h.path("binkd.log.1"));
         p.writeLog(sessionOver("01 Jan", "01 Jan"));
       },
       false},
      {"rotated: its start changed", {},
       [&](Place& p) { p.writeLog(december); },
       [&](Place& p) {
         std::filesystem::rename(p.h.path("binkd.log"), p.h.path("binkd.log.1"));
         std::string other = december;
         other[other.find("[1]") + 1] = '2';
         p.writeLog(other + sessionOver("31 Dec", "01 Jan"));
       },
       false},
      {"rotated, read with its rotated files", {"--rotated"},
       [&](Place& p) { p.writeLog(grown); },
       [&](Place& p) {
         std::filesystem::rename(p.h.path("binkd.log"), p.h.path("binkd.log.1"));
         p.writeLog(sessionOver("01 Jan", "01 Jan"));
       },
       false},
      {"a rotated file more, read with them", {"--rotated"},
       [&](Place& p) { p.writeLog(grown); },
       [&](Place& p) {
         p.h.writeFile("binkd.log.1", december);
         setModified(p.h.path("binkd.log.1"), 2026, 12, 30, 23, 59);
         p.writeLog(grown + sessionOver("01 Jan", "01 Jan"));
       },
       false},
      {"grown, read with its rotated files", {"--rotated"},
       [&](Place& p) {
         p.h.writeFile("binkd.log.1", december);
         setModified(p.h.path("binkd.log.1"), 2026, 12, 30, 23, 59);
         p.writeLog(sessionOver("31 Dec", "31 Dec"));
       },
       [&](Place& p) { p.writeLog(sessionOver("31 Dec", "31 Dec") + sessionOver("31 Dec", "01 Jan")); },
       true},
  };
  for (const auto& c : cases) {
    Place incremental;
    Place full;
    c.first(incremental);
    ASSERT_EQ(incremental.run(c.options, true), kStatusCompleted) << c.name;
    const ino_t before = incremental.reportInode();
    c.first(full);
    c.second(incremental);
    c.second(full);
    const std::vector<std::string>& next = c.secondOptions.empty() ? c.options : c.secondOptions;
    ASSERT_EQ(incremental.run(next, true), kStatusCompleted) << c.name;
    ASSERT_EQ(full.run(next, false), kStatusCompleted) << c.name;
    EXPECT_TRUE(incremental.outputs() == full.outputs()) << c.name;
    EXPECT_EQ(incremental.reportInode() == before, c.resumed) << c.name;
  }
}

// The records a saved state holds, read back (within wide limits), to be
// changed and saved again.
struct Records {
  TextScreen screen;
  LiveWindow window;
  BinkdStatistics stats;
  NodeTable nodes;
  class : public BinkdSessionSink {
    void sessionEnded(const BinkdSession&, const BinkdEnd&) override {}
    void callFailed(const CivilDate&, std::string_view, std::string_view, std::string_view) override {}
  } sink;
  BinkdAnalysis analysis{stats, nodes, sink};
  TextOutput output;
  BinkdReport report{output};
  BinkdPlace place;
  BinkdRecords records() { return {screen, window, stats, analysis, report, nodes, place}; }
};

// A state changed in one value, signed again, as someone who may write
// the directory could leave it: a value out of what the log allows is no
// state, and the run is a full run.
TEST(BinkdIncremental, AForgedStateMakesAFullRun) {
  const std::string log = readWholeFile(kFixtures + "forms.log");
  const std::size_t cut = log.find('\n', log.find("pwd protected")) + 1;  // a session open
  const struct {
    const char* name;
    std::function<void(StateCheck&)> check;
    std::function<void(Records&, std::uint64_t offset)> records;
  } cases[] = {
      {"the state of the other log", [](StateCheck& c) { c.version = "2.11"; }, nullptr},
      {"a state of the earlier coding", [](StateCheck& c) { c.version = "2.11 binkd"; }, nullptr},
      {"count past the lines read", nullptr,
       [](Records& r, std::uint64_t) { r.stats.sessionsOut[1] = r.stats.lines + 1; }},
      {"text longer than the log read", nullptr,
       [](Records& r, std::uint64_t offset) {
         r.analysis.sessions().at(0).systemName.assign(offset + 1, 's');
       }},
      {"a year a full run does not give", nullptr,
       [](Records& r, std::uint64_t) { r.place.year += 1; }},
      {"more sessions open than the lines read", nullptr,
       [](Records& r, std::uint64_t) {
         for (std::int64_t i = 0; i < r.stats.lines; ++i) r.analysis.sessions().open(1000 + i, "x");
       }},
  };
  for (const auto& c : cases) {
    Place incremental;
    Place full;
    incremental.writeLog(log.substr(0, cut));
    ASSERT_EQ(incremental.run({"--nodes"}, true), kStatusCompleted) << c.name;
    const std::string statePath = incremental.h.path("TALMOR.STA");
    StateCheck check;
    std::string_view reading;
    const std::string bytes = readWholeFile(statePath);
    // A binkd state's version names the kind of log (and the layout of
    // its state) after the program's.
    ASSERT_TRUE(StateFile::decode(bytes, "2.11 binkd 3", check, reading)) << c.name;
    auto records = std::make_unique<Records>();
    RecordReader in(reading);
    ASSERT_TRUE(BinkdState::restore(in, records->records(), BinkdLimits{.bytes = 1 << 20},
                                    [](BinkdPlace&) { return true; }))
        << c.name;
    if (c.records) c.records(*records, check.logOffset);
    if (c.check) c.check(check);
    std::string forged;
    RecordWriter out(forged);
    BinkdState::save(records->records(), out);
    writeWholeFile(statePath, StateFile::encode(check, forged));
    const ino_t before = incremental.reportInode();

    incremental.writeLog(log);
    full.writeLog(log);
    ASSERT_EQ(incremental.run({"--nodes"}, true), kStatusCompleted) << c.name;
    ASSERT_EQ(full.run({"--nodes"}, false), kStatusCompleted) << c.name;
    EXPECT_TRUE(incremental.outputs() == full.outputs()) << c.name;
    EXPECT_NE(incremental.reportInode(), before) << c.name;
    EXPECT_TRUE(incremental.h.fileExists("TALMOR.STA")) << c.name;
  }
}

}  // namespace
}  // namespace talmor
