// Incremental runs against full runs: a log grown piece by piece, with an
// incremental run after each piece, gives after each one the report (its
// fourth line aside, which names the log), the three screen files and the
// exit status of one full run over the log as it stands, and each run but
// the first goes on from the state the one before saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "app/run_context.h"
#include "app/state_file.h"
#include "platform/hash64.h"
#include "platform/text_screen.h"
#include "support/fixed_clock.h"
#include "support/mailer_directory.h"
#include "support/scripted_console.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

std::string sourceFile(const std::string& name) {
  return readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/" + name);
}

struct Outcome {
  int status = -1;
  bool resumed = false;
  std::string report;  // without its fourth line
  std::string producedLine;
  std::string ans, asc, asl;
  std::string nodes;  // the node summary, with --nodes
  std::vector<std::string> notices;
  int waits = 0;  // error pauses
};

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One whole run of the program in `d` (FD=d) with the tail (upper-cased as
// the host hands it over); the BBS screens go to d/bbs.
Outcome runIn(const MailerDirectory& d, const std::string& tail, const std::string& extra = "",
              const std::string& flags = "/NP /NB") {
  TextScreen screen;
  ScriptedConsole console;
  FixedClock clock{"01-05-1996", "12:34:56"};
  auto run = std::make_unique<Run>(screen, console, clock);
  run->environment = {"PATH=/usr/bin", "FD=" + d.path};
  run->commandTail = upper(tail + " " + flags + " /BBS=" + d.path + "/bbs/ " + extra);
  Outcome outcome;
  outcome.status = Driver::execute(*run);
  outcome.resumed = run->incremental.resumed();
  outcome.notices = console.notices;
  outcome.waits = console.waits;
  const std::string report = readWholeFile(d.file("TALMOR.LOG"));
  std::size_t fourth = 0;
  for (int line = 0; line < 3 && fourth != std::string::npos; ++line) {
    fourth = report.find("\r\n", fourth);
    if (fourth != std::string::npos) fourth += 2;
  }
  const std::size_t fifth = fourth == std::string::npos ? fourth : report.find("\r\n", fourth);
  if (fifth == std::string::npos) {
    outcome.report = report;
  } else {
    outcome.report = report.substr(0, fourth) + report.substr(fifth);
    outcome.producedLine = report.substr(fourth, fifth - fourth);
  }
  const std::string screens = std::filesystem::exists(d.file("other")) ? "other/" : "bbs/";
  outcome.ans = readWholeFile(d.file(screens + "TALMOR.ANS"));
  outcome.asc = readWholeFile(d.file(screens + "TALMOR.ASC"));
  outcome.asl = readWholeFile(d.file(screens + "TALMOR.ASL"));
  outcome.nodes = readWholeFile(d.file("TALMOR.NOD"));
  return outcome;
}

// Grows the log through the cut offsets (ascending) with an incremental
// run after each piece and compares each time with a full run.
void growAndCompare(const std::string& log, const std::vector<std::size_t>& cuts,
                    const std::string& what, const std::string& extra = "") {
  MailerDirectory incremental;
  MailerDirectory full;
  bool first = true;
  for (const std::size_t cut : cuts) {
    const std::string piece = log.substr(0, cut);
    writeWholeFile(incremental.file("FD.LOG"), piece);
    writeWholeFile(full.file("FD.LOG"), piece);
    const Outcome got = runIn(incremental, "--incremental", extra);
    const Outcome expected = runIn(full, "", extra);
    ASSERT_EQ(got.status, expected.status) << what << " cut at " << cut;
    EXPECT_EQ(got.resumed, !first) << what << " cut at " << cut;
    ASSERT_EQ(got.report, expected.report) << what << " cut at " << cut;
    ASSERT_EQ(got.ans, expected.ans) << what << " cut at " << cut;
    ASSERT_EQ(got.asc, expected.asc) << what << " cut at " << cut;
    ASSERT_EQ(got.asl, expected.asl) << what << " cut at " << cut;
    ASSERT_EQ(got.nodes, expected.nodes) << what << " cut at " << cut;
    // The fourth line is this run's, for its own log.
    EXPECT_EQ(got.producedLine, " Produced on: 05-Jan-1996 at 12:34:56 from " +
                                    upper(incremental.file("FD.LOG")))
        << what;
    ASSERT_TRUE(std::filesystem::exists(incremental.file("TALMOR.STA"))) << what;
    first = false;
  }
}

// The offsets just after each line end.
std::vector<std::size_t> lineEnds(const std::string& log) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < log.size(); ++at) {
    if (log[at] == '\n') ends.push_back(at + 1);
  }
  if (ends.empty() || ends.back() != log.size()) ends.push_back(log.size());
  return ends;
}

// identity_carried.log: a call lost after unexpected passwords leaves them
// to the calls after it.
TEST(Incremental, EveryFixtureLogGrownLineByLine) {
  const std::filesystem::path root(TALMOR_SOURCE_DIR);
  std::vector<std::filesystem::path> paths;
  for (const char* folder : {"tests/fixtures/calls", "tests/fixtures/incremental"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      if (entry.path().extension() == ".log" && entry.path().filename() != "generated.log") {
        paths.push_back(entry.path());
      }
    }
  }
  int logs = 0;
  for (const auto& path : paths) {
    const std::string log = readWholeFile(path);
    std::vector<std::size_t> cuts{0};
    for (const std::size_t end : lineEnds(log)) cuts.push_back(end);
    growAndCompare(log, cuts, path.filename());
    ++logs;
  }
  EXPECT_GE(logs, 13);
}

// A log of a busy system cut at random places, inside lines too.
TEST(Incremental, SampleLogCutAtRandomPlaces) {
  const std::string log = sourceFile("samples/fd/FD.LOG");
  std::mt19937 random(14);
  std::vector<std::size_t> cuts;
  for (int i = 0; i < 40; ++i) cuts.push_back(random() % log.size());
  cuts.push_back(log.size());
  std::sort(cuts.begin(), cuts.end());
  growAndCompare(log, cuts, "sample log");
}

// Lines of every kind the analyses know, from real and generated logs and
// a few of the damaged kind, without their line ends.
std::vector<std::string> poolOfLines() {
  std::vector<std::string> pool;
  auto addLines = [&](const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pool.push_back(line);
      at = end + 1;
    }
  };
  addLines(sourceFile("tests/fixtures/incremental/generated.log"));
  addLines(sourceFile("samples/fd/FD.LOG"));
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(TALMOR_SOURCE_DIR) / "tests/fixtures/calls")) {
    if (entry.path().extension() == ".log") addLines(readWholeFile(entry.path()));
  }
  return pool;
}

// The damaged and rare lines a nasty log gets between its runs of lines.
using namespace std::string_view_literals;
const std::string_view kOddLines[] = {
    "----------  Tue 02 Jan 96, BinkleyTerm 2.60",
    "----------",
    "----------  Wed 03 Jan 96, FD 2.20.mL",
    "----------  Wed 03 Jan 96, FD 2.20.mL",
    "=  9:15:00  Mail received, errorlevel=3",
    "   Begin of something without a time",
    "+ 10:00:00  RING",
    "+ 10:00:01  CONNECT -1",
    "= 10:00:02  Calling 2:123/456, Somewhere, 2:1/2",
    "+ 10:00:03  Unexpected password, 'X' for 2:1/2",
    "+ 10:00:03  Unexpected password, 'Y' for 2:1/3",
    "? 10:00:04  Session handshake failure",
    "! 10:00:05  Something went wrong with a rather long text that goes on past the window's width",
    "%  1:00:06  A note",
    "  10:00:07  a b c d e f g h i j k l m n o p q r s t u v w x y z 1 2 3 4 5 6 7 8 9",
    "",
    "x\0y\x1A\x01z"sv,
};

// A log made of runs of consecutive pool lines (so that calls keep their
// shape now and then), odd lines between them, and every kind of line end.
std::string nastyLog(const std::vector<std::string>& pool, unsigned seed, std::size_t lines) {
  std::mt19937 random(seed);
  std::string log;
  std::size_t count = 0;
  while (count < lines) {
    if (random() % 4 == 0) {
      log += kOddLines[random() % std::size(kOddLines)];
      ++count;
    } else {
      const std::size_t start = random() % pool.size();
      const std::size_t length = 1 + random() % 25;
      for (std::size_t i = start; i < std::min(pool.size(), start + length); ++i) {
        log += pool[i];
        if (i + 1 < start + length) log += random() % 30 == 0 ? "\n" : "\r\n";
        ++count;
      }
    }
    switch (random() % 20) {
      case 0:
        log += "\n";
        break;
      case 1:
        log += "\r";
        break;
      default:
        log += "\r\n";
    }
  }
  if (random() % 2 == 0) log += "\x1A";
  return log;
}

// The places right after lines of the kinds where a cut is hard (inside a
// call, between unexpected passwords, after "Mail received" before its
// toss line, inside a foreign section, right after a day line), a few of
// each, and some places inside lines.
std::vector<std::size_t> hardCuts(const std::string& log, unsigned seed, int& kinds) {
  const char* const marks[] = {"  RING", "Unexpected password", "Mail received, errorlevel=",
                               "BinkleyTerm", "----------\r", ", FD 2.20",  "  CONNECT ",
                               "  Calling ", "  Sent ",     "  Rcvd "};
  std::mt19937 random(seed);
  std::vector<std::size_t> cuts;
  kinds = 0;
  for (const char* mark : marks) {
    std::vector<std::size_t> places;
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      const std::size_t end = log.find('\n', at);
      if (end != std::string::npos) places.push_back(end + 1);
    }
    if (!places.empty()) ++kinds;
    for (int i = 0; i < 3 && !places.empty(); ++i) cuts.push_back(places[random() % places.size()]);
  }
  for (int i = 0; i < 8; ++i) cuts.push_back(random() % log.size());
  cuts.push_back(log.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// The node table is part of the state: the node summary of a run that went
// on is that of a full run.
TEST(Incremental, NodeSummaryOfLogsGrownPieceByPiece) {
  const std::vector<std::string> pool = poolOfLines();
  for (unsigned seed = 21; seed <= 23; ++seed) {
    const std::string log = nastyLog(pool, seed, 600);
    int kinds = 0;
    growAndCompare(log, hardCuts(log, seed, kinds), "nodes " + std::to_string(seed), "--nodes");
  }
  const std::string sample = sourceFile("samples/fd/FD.LOG");
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 1000; cut < sample.size(); cut += sample.size() / 9) cuts.push_back(cut);
  cuts.push_back(sample.size());
  growAndCompare(sample, cuts, "nodes of the sample log", "--nodes");
}

TEST(Incremental, NastyLogsCutAtTheirHardPlaces) {
  const std::vector<std::string> pool = poolOfLines();
  for (unsigned seed = 1; seed <= 10; ++seed) {
    const std::string log = nastyLog(pool, seed, 600);
    int kinds = 0;
    const std::vector<std::size_t> cuts = hardCuts(log, seed, kinds);
    EXPECT_GE(kinds, 8) << "seed " << seed;
    growAndCompare(log, cuts, "nasty log " + std::to_string(seed));
  }
}

// A log longer than twice the hashed spans, cut at a line end after 60%.
struct Grown {
  std::string log;
  std::size_t cut;
};

Grown longLog() {
  Grown grown;
  grown.log = sourceFile("tests/fixtures/incremental/generated.log") + sourceFile("samples/fd/FD.LOG");
  grown.cut = grown.log.find('\n', grown.log.size() * 6 / 10) + 1;
  return grown;
}

std::string withByteChanged(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 1);
  return text;
}

// The bytes of the state with its version text replaced and its checksum
// made right again.
std::string otherVersion(const std::string& state);

// The resume point and the report's length there, as the state file says.
StateCheck savedCheck(const MailerDirectory& d) {
  const std::string bytes = readWholeFile(d.file("TALMOR.STA"));
  StateCheck check;
  std::string_view reading;
  EXPECT_TRUE(StateFile::decode(bytes, "2.11", check, reading));
  return check;
}

struct Fallback {
  const char* name;
  // Changes what the first incremental run left in `d` (resume point and
  // report length in `saved`), and returns the log that the second reads.
  std::string (*change)(const MailerDirectory& d, const Grown& grown, const StateCheck& saved);
  bool stateAfterwards;  // a state the run after can go on from
  bool otherScreens = false;      // the second run writes its screens to d/other
  const char* flags = "/NP /NB";  // the second run's flags
};

void writeLog(const MailerDirectory& d, const std::string& log) { writeWholeFile(d.file("FD.LOG"), log); }

const Fallback kFallbacks[] = {
    {"log rotated",
     [](const MailerDirectory&, const Grown& g, const StateCheck&) { return g.log.substr(g.log.size() - 20000); },
     true},
    {"log truncated before the resume point",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) { return g.log.substr(0, s.logOffset - 1); },
     true},
    {"log rewritten in its first 64 KiB",
     [](const MailerDirectory&, const Grown& g, const StateCheck&) { return withByteChanged(g.log, 1000); },
     true},
    {"log rewritten just before the resume point",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) {
       return withByteChanged(g.log, s.logOffset - 1);
     },
     true},
    {"log rewritten 64 KiB before the resume point",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) {
       return withByteChanged(g.log, s.logOffset - 65536);
     },
     true},
    {"log rewritten in its middle (a third of it moved round)",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) {
       std::string log = g.log;
       const std::size_t from = s.logOffset / 3;
       std::rotate(log.begin() + from, log.begin() + from + 777, log.begin() + 2 * from);
       return log;
     },
     true},
    {"log rewritten in its first block between the spans",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) {
       return withByteChanged(g.log, StateFile::logBlocks(s.logOffset).front().first);
     },
     true},
    {"log rewritten in its middle block",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) {
       const auto block = StateFile::logBlocks(s.logOffset)[StateCheck::kLogBlocks / 2];
       return withByteChanged(g.log, block.second - 1);
     },
     true},
    {"log rewritten in its last block between the spans",
     [](const MailerDirectory&, const Grown& g, const StateCheck& s) {
       return withByteChanged(g.log, StateFile::logBlocks(s.logOffset).back().second - 1);
     },
     true},
    {"report deleted",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       std::filesystem::remove(d.file("TALMOR.LOG"));
       return g.log;
     },
     true},
    {"report edited before the resume point",
     [](const MailerDirectory& d, const Grown& g, const StateCheck& s) {
       writeWholeFile(d.file("TALMOR.LOG"), withByteChanged(readWholeFile(d.file("TALMOR.LOG")), s.reportLength - 1));
       return g.log;
     },
     true},
    {"report appended to",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       writeWholeFile(d.file("TALMOR.LOG"), readWholeFile(d.file("TALMOR.LOG")) + "more\r\n");
       return g.log;
     },
     true},
    {"report cut",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       const std::string report = readWholeFile(d.file("TALMOR.LOG"));
       writeWholeFile(d.file("TALMOR.LOG"), report.substr(0, report.size() - 1));
       return g.log;
     },
     true},
    {"report a link to a copy of itself",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       std::filesystem::rename(d.file("TALMOR.LOG"), d.file("COPY.LOG"));
       std::filesystem::create_symlink(d.file("COPY.LOG"), d.file("TALMOR.LOG"));
       return g.log;
     },
     true},
    {"beep option changed", [](const MailerDirectory&, const Grown& g, const StateCheck&) { return g.log; },
     true, false, "/NP"},
    {"screen directory changed",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       std::filesystem::create_directory(d.file("other"));
       return g.log;
     },
     true, true},
    {"state of another version",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       writeWholeFile(d.file("TALMOR.STA"), otherVersion(readWholeFile(d.file("TALMOR.STA"))));
       return g.log;
     },
     true},
    {"state of random bytes",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       std::mt19937 random(3);
       std::string bytes(6000, '\0');
       for (char& c : bytes) c = static_cast<char>(random());
       writeWholeFile(d.file("TALMOR.STA"), bytes);
       return g.log;
     },
     true},
    {"state empty",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       writeWholeFile(d.file("TALMOR.STA"), "");
       return g.log;
     },
     true},
    {"state a directory",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       std::filesystem::remove(d.file("TALMOR.STA"));
       std::filesystem::create_directory(d.file("TALMOR.STA"));
       return g.log;
     },
     false},
    {"state a link to a valid state",
     [](const MailerDirectory& d, const Grown& g, const StateCheck&) {
       std::filesystem::rename(d.file("TALMOR.STA"), d.file("SAVED.STA"));
       std::filesystem::create_symlink(d.file("SAVED.STA"), d.file("TALMOR.STA"));
       return g.log;
     },
     true},
};

std::string otherVersion(const std::string& state) {
  // The mark (16 bytes), the format (4), the version's length (8) and text.
  std::string changed = state.substr(0, state.size() - 8);
  const std::size_t at = 16 + 4 + 8;
  EXPECT_EQ(changed.substr(at, 4), "2.11");
  changed[at + 3] = '0';
  const std::uint64_t sum = hash64(changed);
  for (int i = 0; i < 8; ++i) changed.push_back(static_cast<char>(sum >> (8 * i) & 0xFF));
  return changed;
}

class IncrementalFallback : public testing::TestWithParam<Fallback> {};

TEST_P(IncrementalFallback, IsAFullRunWithItsOutputs) {
  const Fallback& c = GetParam();
  const Grown grown = longLog();
  MailerDirectory d;
  writeLog(d, grown.log.substr(0, grown.cut));
  ASSERT_EQ(runIn(d, "--incremental").status, 0);
  const StateCheck saved = savedCheck(d);
  ASSERT_GT(saved.logOffset, 2 * StateFile::kHashedSpan);
  const std::string log = c.change(d, grown, saved);
  const std::string target =
      std::filesystem::exists(d.file("SAVED.STA")) ? readWholeFile(d.file("SAVED.STA")) : "";
  writeLog(d, log);
  const std::string extra = c.otherScreens ? "/BBS=" + d.path + "/other/" : "";
  const Outcome got = runIn(d, "--incremental", extra, c.flags);

  MailerDirectory full;
  writeLog(full, log);
  if (c.otherScreens) std::filesystem::create_directory(full.file("other"));
  const Outcome expected =
      runIn(full, "", c.otherScreens ? "/BBS=" + full.path + "/other/" : "", c.flags);
  EXPECT_FALSE(got.resumed);
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.report, expected.report);
  EXPECT_EQ(got.ans, expected.ans);
  EXPECT_EQ(got.asc, expected.asc);
  EXPECT_EQ(got.asl, expected.asl);
  EXPECT_FALSE(expected.ans.empty());
  if (!target.empty()) {
    EXPECT_EQ(readWholeFile(d.file("SAVED.STA")), target) << "a link's target is left alone";
  }
  // The run saved a state of its own, which the next run goes on from.
  const Outcome next = runIn(d, "--incremental", extra, c.flags);
  EXPECT_EQ(next.resumed, c.stateAfterwards);
  EXPECT_EQ(next.report, expected.report);
  EXPECT_EQ(next.asl, expected.asl);
  EXPECT_EQ(next.notices.empty(), c.stateAfterwards);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncrementalFallback, testing::ValuesIn(kFallbacks),
                         [](const testing::TestParamInfo<Fallback>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != 0; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
                           }
                           return name;
                         });

// `state` with its format number replaced by `format`, signed again.
std::string withFormat(const std::string& state, std::uint32_t format) {
  // The mark (16 bytes), then the format (4).
  std::string changed = state.substr(0, state.size() - 8);
  for (int i = 0; i < 4; ++i) changed[16 + i] = static_cast<char>(format >> (8 * i) & 0xFF);
  const std::uint64_t sum = hash64(changed);
  for (int i = 0; i < 8; ++i) changed.push_back(static_cast<char>(sum >> (8 * i) & 0xFF));
  return changed;
}

// A state that the program of the state format before wrote (with the log
// and the report it left), in the directory it was written in: refused as
// a state that does not fit is, with a full run's outputs, and a state of
// this format afterwards that the next run goes on from.
TEST(Incremental, AStateOfTheFormatBeforeIsAFullRun) {
  MailerDirectory d("/tmp/talmor-state-format-3");
  for (const char* name : {"FD.LOG", "TALMOR.LOG", "TALMOR.STA"}) {
    writeWholeFile(d.file(name), sourceFile(std::string("tests/fixtures/incremental/earlier_format/") + name));
  }
  // Whole, signed and of this version: only its format is another.
  const std::string state = readWholeFile(d.file("TALMOR.STA"));
  StateCheck check;
  std::string_view reading;
  ASSERT_GT(state.size(), 20u);
  EXPECT_EQ(state.substr(16, 4), std::string("\x03\0\0\0", 4));
  EXPECT_FALSE(StateFile::decode(state, "2.11", check, reading));
  EXPECT_TRUE(StateFile::decode(withFormat(state, StateFile::kFormat), "2.11", check, reading));
  EXPECT_EQ(check.logPath, "/TMP/TALMOR-STATE-FORMAT-3/FD.LOG");

  const Outcome got = runIn(d, "--incremental");
  MailerDirectory full;
  writeLog(full, readWholeFile(d.file("FD.LOG")));
  const Outcome expected = runIn(full, "");
  EXPECT_EQ(got.status, 0);
  EXPECT_FALSE(got.resumed);
  EXPECT_EQ(got.report, expected.report);
  EXPECT_EQ(got.ans, expected.ans);
  EXPECT_EQ(got.asl, expected.asl);
  const Outcome next = runIn(d, "--incremental");
  EXPECT_TRUE(next.resumed);
  EXPECT_EQ(next.report, expected.report);
}

// A state cut short anywhere is no state: a full run, and a state of its
// own afterwards.
TEST(Incremental, StateCutShortAnywhereIsAFullRun) {
  const Grown grown = longLog();
  MailerDirectory d;
  writeLog(d, grown.log.substr(0, grown.cut));
  ASSERT_EQ(runIn(d, "--incremental").status, 0);
  const std::string state = readWholeFile(d.file("TALMOR.STA"));
  MailerDirectory full;
  writeLog(full, grown.log);
  const Outcome expected = runIn(full, "");
  writeLog(d, grown.log);
  std::vector<std::size_t> sizes{0, 1, 15, 16, 17, 20, 27, 28, state.size() - 9, state.size() - 8,
                                 state.size() - 1};
  for (std::size_t size = 29; size < state.size() - 9; size += 211) sizes.push_back(size);
  const std::string report = readWholeFile(d.file("TALMOR.LOG"));
  for (const std::size_t size : sizes) {
    writeWholeFile(d.file("TALMOR.STA"), state.substr(0, size));
    writeWholeFile(d.file("TALMOR.LOG"), report);
    writeLog(d, grown.log.substr(0, grown.cut));
    const Outcome got = runIn(d, "--incremental");
    ASSERT_FALSE(got.resumed) << size;
    ASSERT_EQ(got.status, 0) << size;
    ASSERT_TRUE(std::filesystem::exists(d.file("TALMOR.STA"))) << size;
    // Put the first run's outputs back for the next size.
  }
  // Whole again, the state is taken.
  writeWholeFile(d.file("TALMOR.STA"), state);
  writeWholeFile(d.file("TALMOR.LOG"), report);
  writeLog(d, grown.log);
  const Outcome got = runIn(d, "--incremental");
  EXPECT_TRUE(got.resumed);
  EXPECT_EQ(got.report, expected.report);
  EXPECT_EQ(got.asl, expected.asl);
}

// The offset of the start of line n (1-based).
std::size_t lineStart(const std::string& log, int n) {
  std::size_t at = 0;
  for (int line = 1; line < n; ++line) at = log.find('\n', at) + 1;
  return at;
}

// A log that ends inside a call is read again from the start of that call,
// not from further back: the resume point is the start of the pass that
// was under way, and the error pauses of the lines before it are not
// repeated.
TEST(Incremental, ResumesAtTheStartOfTheCallTheLogEndedIn) {
  const std::string log = sourceFile("samples/fd/FD.LOG");
  // Lines 3934-3936 are the start of an outgoing call ("Calling", "RINGING",
  // "CONNECT"); the note of a file request stands four lines before it.
  const std::size_t callStart = lineStart(log, 3934);
  ASSERT_EQ(log.substr(callStart + 12, 7), "Calling");
  ASSERT_EQ(log.substr(lineStart(log, 3936) + 12, 7), "CONNECT");
  const std::size_t cut = lineStart(log, 3937);
  MailerDirectory d;
  writeLog(d, log.substr(0, cut));
  const Outcome first = runIn(d, "--incremental", "", "");
  ASSERT_EQ(first.status, 0);
  const StateCheck saved = savedCheck(d);
  EXPECT_EQ(saved.logOffset, callStart);
  writeLog(d, log);
  const Outcome second = runIn(d, "--incremental", "", "");
  EXPECT_TRUE(second.resumed);
  MailerDirectory full;
  writeLog(full, log);
  const Outcome expected = runIn(full, "", "", "");
  EXPECT_EQ(second.report, expected.report);
  EXPECT_EQ(second.asl, expected.asl);
  EXPECT_GT(first.waits, 10);
  EXPECT_EQ(first.waits + second.waits, expected.waits);
}

// A last line without its line end is read again, whole, next time.
TEST(Incremental, ResumesAtALastLineWithoutItsLineEnd) {
  const std::string log = sourceFile("samples/fd/FD.LOG");
  const std::size_t lastLine = lineStart(log, 2681);  // a note line between calls
  ASSERT_EQ(log[lastLine], '%');
  MailerDirectory d;
  writeLog(d, log.substr(0, lastLine + 20));
  ASSERT_EQ(runIn(d, "--incremental").status, 0);
  EXPECT_EQ(savedCheck(d).logOffset, lastLine);
}

}  // namespace
}  // namespace talmor
