// A batch run that reads its log in chunks on several threads writes what
// the one pass writes: every output, byte for byte. Each log here is run
// once with --threads=1 and then at several thread counts and small chunk
// sizes, so that chunk boundaries fall at the hard places of the log (in a
// call, in a foreign section, between "Mail received" and its toss line,
// in a run of unexpected passwords, near a failure), and everything the
// runs leave is compared: the report, the BBS screens, the node summary,
// the JSON document, TALMOR.ERR, standard output and error, the status.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/batch_process.h"
#include "support/temp_directory.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// What a run leaves, by name; the parts that change from moment to moment
// (when the report was produced, the failure report's date, time and free
// memory) taken out.
using Outputs = std::map<std::string, std::string>;

const char* const kOutputNames[] = {"TALMOR.LOG",    "bbs/TALMOR.ANS", "bbs/TALMOR.ASC",
                                    "bbs/TALMOR.ASL", "TALMOR.NOD",     "TALMOR.JSON",
                                    "TALMOR.ERR",     "stdout.txt",     "stderr.txt"};

// A report that an earlier run left: a run that fails must keep it.
constexpr std::string_view kEarlierReport = "the report of an earlier run\r\n";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '-' || c == ':' || c == '/' || c == '.'; }

// `text` without its dates and times (two digits, a separator, two
// digits, a separator, digits) and without what follows "Free" or "free"
// on its line.
std::string withoutDatesAndFreeMemory(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    if (at + 6 < text.size() && isDigit(text[at]) && isDigit(text[at + 1]) &&
        isSeparator(text[at + 2]) && isDigit(text[at + 3]) && isDigit(text[at + 4]) &&
        isSeparator(text[at + 5]) && isDigit(text[at + 6])) {
      at += 7;
      while (at < text.size() && isDigit(text[at])) ++at;
    } else if (text.compare(at + 1, 3, "ree") == 0 && (text[at] == 'F' || text[at] == 'f')) {
      while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    } else {
      kept.push_back(text[at++]);
    }
  }
  return kept;
}

std::string withoutMoments(const std::string& name, std::string text) {
  if (name == "TALMOR.LOG") {
    // The fourth line says when the report was produced.
    std::size_t start = 0;
    for (int line = 0; line < 3 && start != std::string::npos; ++line) {
      start = text.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start != std::string::npos) {
      const std::size_t end = text.find('\n', start);
      text.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    }
  } else if (name == "TALMOR.JSON") {
    // The moment of the run: its value left out.
    const std::size_t at = text.find("\"produced_at\":");
    const std::size_t open = at == std::string::npos ? at : text.find('"', at + 14);
    const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close != std::string::npos) text.erase(open, close + 1 - open);
  } else if (name == "TALMOR.ERR" || name == "stderr.txt") {
    text = withoutDatesAndFreeMemory(text);
  }
  return text;
}

// Runs the binary in `dir` on its FD.LOG in batch mode with the screens,
// the node summary and the JSON document asked for, and `extra`; returns
// every output. The same directory serves every run, so that the paths
// the outputs name are the same.
Outputs runIn(const TempDirectory& dir, const std::vector<std::string>& extra,
              bool afterEarlierRun = true) {
  if (afterEarlierRun) {
    for (const char* name : kOutputNames) std::filesystem::remove(dir.path(name));
    dir.writeFile("TALMOR.LOG", kEarlierReport);
  }
  std::filesystem::create_directories(dir.path("bbs"));
  std::vector<std::string> arguments{"/NP", "/NB", "/BBS=" + dir.path("bbs") + "/", "--nodes",
                                     "--json=" + dir.path("TALMOR.JSON")};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  BatchProcess process(dir.path(), {arguments, dir.path()});
  Outputs outputs;
  outputs["status"] = std::to_string(process.wait());
  for (const char* name : kOutputNames) {
    outputs[name] = dir.fileExists(name) ? withoutMoments(name, dir.readFile(name)) : "(none)";
  }
  // No temporary file of the run's may be left beside its outputs.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string file = entry.path().filename().string();
    if (file != "FD.LOG" && file != "bbs" && file != "TALMOR.STA" && !outputs.contains(file)) {
      outputs["left: " + file] = "";
    }
  }
  return outputs;
}

struct Setting {
  int threads;
  std::uint64_t chunkSize;
};

// Runs `log` at --threads=1 and then at each setting, and expects the
// outputs of each to be those of the first. Returns the one pass's.
Outputs expectSameAtEverySetting(std::string_view log, const std::vector<Setting>& settings,
                                 const std::string& what) {
  TempDirectory dir;
  dir.writeFile("FD.LOG", log);
  const Outputs one = runIn(dir, {"--threads=1"});
  for (const Setting& setting : settings) {
    const Outputs got = runIn(dir, {"--threads=" + std::to_string(setting.threads),
                                    "--chunk-size=" + std::to_string(setting.chunkSize)});
    for (const auto& [name, text] : one) {
      const auto found = got.find(name);
      EXPECT_NE(found, got.end()) << what << " --threads=" << setting.threads
                                  << " --chunk-size=" << setting.chunkSize << ": " << name;
      EXPECT_TRUE(found->second == text)
          << what << " --threads=" << setting.threads << " --chunk-size=" << setting.chunkSize
          << ": " << name << " differs (" << found->second.size() << " bytes, one pass "
          << text.size() << ")";
    }
    for (const auto& [name, text] : got) {
      EXPECT_TRUE(one.contains(name)) << what << " --threads=" << setting.threads
                                      << " --chunk-size=" << setting.chunkSize << ": " << name;
    }
  }
  return one;
}

// Small chunks for small logs: every line a boundary at 1, a few lines a
// chunk at 7 and 100, many at 1000; every thread count.
const std::vector<Setting> kSmallLogSettings = {{2, 1}, {3, 7}, {4, 100}, {8, 1}, {15, 7},
                                                {15, 1000}};

std::string fromSource(const std::string& relative) {
  return readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/" + relative);
}

// The sample log's lines, without their line ends.
std::vector<std::string> sampleLines() {
  const std::string text = fromSource("samples/fd/FD.LOG");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// The first `perDay` lines of each of the sample's first `days` days:
// calls, transfers, toss lines, error and note lines, and day lines that
// cut calls short.
std::vector<std::string> sampleDays(int days, int perDay) {
  std::vector<std::string> lines;
  int day = 0;
  int inDay = 0;
  for (const std::string& line : sampleLines()) {
    if (line.starts_with("----------")) {
      if (++day > days) break;
      inDay = 0;
    }
    if (day > 0 && inDay++ < perDay) lines.push_back(line);
  }
  return lines;
}

TEST(ChunkedRun, EveryFixtureGivesTheOnePassOutputs) {
  int logs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures")) {
    const std::filesystem::path& path = entry.path();
    if (!entry.is_regular_file() || path.parent_path().filename() == "binkd") continue;
    if (path.extension() != ".log" && path.filename() != "FD.LOG") continue;
    // Every line a chunk of a small log; a few hundred chunks of a larger.
    const std::vector<Setting> settings =
        entry.file_size() < 4096 ? std::vector<Setting>{{2, 1}, {15, 7}, {3, 100}}
                                 : std::vector<Setting>{{2, 300}, {15, 1000}, {4, 4096}};
    expectSameAtEverySetting(readWholeFile(path.string()), settings, path.string());
    ++logs;
  }
  EXPECT_GE(logs, 15);
}

TEST(ChunkedRun, TheSampleGivesTheOnePassOutputs) {
  const Outputs one = expectSameAtEverySetting(
      fromSource("samples/fd/FD.LOG"), {{2, 1000}, {4, 4096}, {8, 65536}, {15, 1000}},
      "the sample");
  EXPECT_EQ(one.at("status"), "0");
  EXPECT_NE(one.at("TALMOR.LOG"), kEarlierReport);
}

// Logs made to defeat the guess of the state a chunk begins in.
struct MadeLog {
  const char* name;
  std::string log;
  const char* status;  // of the one pass
};

std::vector<MadeLog> madeLogs() {
  const std::vector<std::string> start = sampleDays(5, 40);
  std::vector<MadeLog> logs;

  // One incoming call whose transfers go on for hundreds of lines.
  std::vector<std::string> call = {"----------  Mon 01 Jan 96, FD 2.20.mL", "+  1:11:45  RING",
                                   "+  1:11:54  CONNECT 33600/ARQ/V34",
                                   "+  1:11:58  Quiet Corner, Brisbane, 3:633/312",
                                   "   1:11:58  SysOp: Mick Doyle"};
  const char* const kinds[] = {"PKT", "MO1", "TIC", "TXT"};
  for (int n = 0; n < 150; ++n) {
    char line[96];
    std::snprintf(line, sizeof line, "*  1:12:14  %s %08X.%s, %d, %d cps",
                  n % 2 == 0 ? "Sent" : "Rcvd", n, kinds[n % 4], 1000 + n * 7, 900 + n % 500);
    call.emplace_back(line);
  }
  call.emplace_back("+  2:12:26  From 3:633/312, 60:41, 1234");
  call.insert(call.end(), start.begin(), start.begin() + 60);
  logs.push_back({"one long call", joined(call), "0"});

  // No day line at all.
  std::vector<std::string> noDay;
  for (const std::string& line : start) {
    if (!line.starts_with("----------")) noDay.push_back(line);
  }
  logs.push_back({"no day line", joined(noDay), "0"});

  // Every line an error line.
  std::vector<std::string> errors;
  for (const std::string& line : start) errors.push_back(line.empty() ? "!" : "!" + line.substr(1));
  logs.push_back({"every line an error line", joined(errors), "0"});

  // Every other day a foreign section, which begins with a call's lines.
  std::vector<std::string> foreign;
  int day = 0;
  for (const std::string& line : sampleDays(8, 25)) {
    const std::size_t mailer = line.find("FD 2.20.mL");
    if (line.starts_with("----------") && mailer != std::string::npos && ++day % 2 == 0) {
      std::string other = line;
      other.replace(mailer, 10, "FastEcho 1.45");
      foreign.insert(foreign.end(), {other, "+  1:11:45  RING", "+  1:11:54  CONNECT 2400"});
      continue;
    }
    foreign.push_back(line);
  }
  logs.push_back({"foreign sections", joined(foreign), "0"});

  // Lines between "Mail received" and the toss's end.
  std::vector<std::string> toss;
  for (const std::string& line : start) {
    toss.push_back(line);
    if (line.find("Mail received, errorlevel=") != std::string::npos) {
      for (int n = 0; n < 12; ++n) toss.push_back("   Tossing " + std::to_string(n));
    }
  }
  logs.push_back({"toss pending", joined(toss), "0"});

  // A run of unexpected passwords inside a call.
  std::vector<std::string> passwords;
  for (const std::string& line : start) {
    passwords.push_back(line);
    if (line.ends_with("SysOp: Mick Doyle")) {
      for (int n = 0; n < 20; ++n) {
        passwords.emplace_back("+  1:11:58  Unexpected password, 'GUEST' for 3:633/301");
      }
    }
  }
  logs.push_back({"unexpected passwords", joined(passwords), "0"});

  // Line ends: CR only; CR LF, LF and CR in turn and a Ctrl-Z last byte; a
  // last line without its line end.
  logs.push_back({"CR only", joined(start, "\r"), "0"});
  std::string mixed;
  for (std::size_t n = 0; n < start.size(); ++n) {
    mixed += start[n];
    mixed += n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r";
  }
  logs.push_back({"mixed line ends and a Ctrl-Z", mixed + "\x1a", "0"});
  // Ctrl-Z and NUL bytes inside lines, CR CR LF and LF CR line ends,
  // empty and cut lines.
  std::string odd;
  for (std::size_t n = 0; n < start.size(); ++n) {
    std::string line = start[n];
    if (n % 11 == 3) line.insert(0, "\x1a");
    if (n % 13 == 5) line += std::string("\0junk", 5);
    if (n % 17 == 7) line.resize(line.size() / 2);
    if (n % 19 == 9) line.clear();
    odd += line;
    odd += n % 5 == 0 ? "\r\r\n" : n % 5 == 1 ? "\n\r" : "\r\n";
  }
  logs.push_back({"odd bytes and line ends", odd, "0"});
  std::string cut = joined(start);
  cut.resize(cut.size() - 2);
  logs.push_back({"last line without its line end", cut, "0"});

  // A byte total beyond the 64-bit range near the end: the run fails
  // there with code 6.
  std::vector<std::string> overflow(start.begin(), start.end() - 40);
  overflow.insert(overflow.end(),
                  {"+  1:11:45  RING", "+  1:11:54  CONNECT 33600/ARQ/V34",
                   "+  1:11:58  Quiet Corner, Brisbane, 3:633/312",
                   "*  1:12:14  Sent 00000001.PKT, 9000000000000000000, 2000 cps",
                   "*  1:12:18  Sent 00000002.PKT, 9000000000000000000, 2000 cps",
                   "+  1:12:26  From 3:633/312, 0:41, 0"});
  overflow.insert(overflow.end(), start.end() - 40, start.end());
  logs.push_back({"a late overflow", joined(overflow), "1"});

  // One node's bytes beyond the 64-bit range, each poll class's within
  // it: a failure of the node table alone.
  std::vector<std::string> node(start.begin(), start.begin() + 100);
  for (const char* speed : {"33600/ARQ/V34", "2400"}) {
    node.insert(node.end(), {"+  9:40:00  RING", std::string("+  9:40:10  CONNECT ") + speed,
                             "+  9:40:12  Quiet Corner, Brisbane, 3:633/312",
                             "*  9:40:14  Sent 00000001.PKT, 5000000000000000000, 2000 cps",
                             "+  9:40:20  From 3:633/312, 0:41, 0"});
  }
  node.insert(node.end(), start.begin() + 100, start.end());
  logs.push_back({"a node's bytes out of range", joined(node), "1"});
  return logs;
}

class MadeLogRun : public testing::TestWithParam<std::size_t> {};

TEST_P(MadeLogRun, GivesTheOnePassOutputs) {
  const MadeLog made = madeLogs().at(GetParam());
  const Outputs one = expectSameAtEverySetting(made.log, kSmallLogSettings, made.name);
  EXPECT_EQ(one.at("status"), made.status) << made.name;
}

INSTANTIATE_TEST_SUITE_P(ChunkedRun, MadeLogRun, testing::Range<std::size_t>(0, 12));

TEST(ChunkedRun, EveryMadeLogIsRun) { EXPECT_EQ(madeLogs().size(), 12u); }

TEST(ChunkedRun, ALineOverSixteenMebibytesFailsAtTheSameLine) {
  std::vector<std::string> lines = sampleDays(5, 40);
  lines.insert(lines.end() - 30, "+  1:11:45  " + std::string((17u << 20), 'x'));
  const Outputs one =
      expectSameAtEverySetting(joined(lines), {{2, 1000}, {8, 1 << 20}, {15, 7}}, "a long line");
  EXPECT_NE(one.at("status"), "0");
  EXPECT_EQ(one.at("TALMOR.LOG"), kEarlierReport);
  EXPECT_NE(one.at("TALMOR.ERR"), "(none)");
}

// An incremental run reads in one pass whatever --threads= says: the
// state it saves and the run that goes on from it are those of one pass.
TEST(ChunkedRun, AnIncrementalRunGivesTheOnePassStateAndOutputs) {
  const std::string log = fromSource("samples/fd/FD.LOG");
  const std::size_t part = log.find("\r\n", log.size() * 6 / 10) + 2;
  // The same directory for every run: the state and the JSON name it.
  TempDirectory dir;
  const auto run = [&](const std::vector<std::string>& threads) {
    std::filesystem::remove(dir.path("TALMOR.STA"));
    dir.writeFile("FD.LOG", log.substr(0, part));
    std::vector<std::string> extra = threads;
    extra.push_back("--incremental");
    const Outputs first = runIn(dir, extra);
    Outputs outputs;
    for (const auto& [name, text] : first) outputs["first " + name] = text;
    outputs["first state"] = dir.readFile("TALMOR.STA");
    dir.writeFile("FD.LOG", log);
    for (auto& [name, text] : runIn(dir, extra, false)) outputs[name] = std::move(text);
    outputs["state"] = dir.readFile("TALMOR.STA");
    return outputs;
  };
  const Outputs one = run({"--threads=1"});
  EXPECT_EQ(one.at("status"), "0");
  EXPECT_GT(one.at("state").size(), 100u);
  for (const std::vector<std::string>& threads :
       {std::vector<std::string>{"--threads=8", "--chunk-size=7"},
        std::vector<std::string>{"--threads=3", "--chunk-size=4096"}}) {
    const Outputs got = run(threads);
    for (const auto& [name, text] : one) {
      EXPECT_TRUE(got.contains(name) && got.at(name) == text) << threads[0] << ": " << name;
    }
  }
}

// True once a thread of `pid` reads a chunk of the log.
bool readsInChunks(pid_t pid) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", error)) {
    if (readWholeFile(task.path().string() + "/comm").starts_with("talmor-chunk")) return true;
  }
  return false;
}

// A stop signal while the log is read in chunks ends the run at once with
// status 3 and what a stopped pass leaves: SIGTERM the report and screens
// of the run before, SIGINT the report of the lines up to the line named.
TEST(ChunkedRun, AStopSignalWhileChunksAreReadEndsTheRunAsAStoppedPass) {
  std::string log;
  for (int copy = 0; copy < 10; ++copy) log += fromSource("samples/fd/FD.LOG");
  struct Case {
    int signal;
    const char* says;
  } cases[] = {{SIGTERM, "; the previous report "}, {SIGINT, "; the report holds the lines up to there\n"}};
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.writeFile("FD.LOG", log);
    dir.writeFile("TALMOR.LOG", kEarlierReport);
    std::filesystem::create_directories(dir.path("bbs"));
    dir.writeFile("bbs/TALMOR.ANS", "the screen of an earlier run");
    // Chunks of 100 bytes: tens of thousands of them, read for seconds.
    BatchProcess process(dir.path(), {{"/NP", "/NB", "/BBS=" + dir.path("bbs") + "/", "--nodes",
                                       "--threads=8", "--chunk-size=100"},
                                      dir.path()});
    bool reading = false;
    for (int look = 0; look < 20000 && !reading && process.running(); ++look) {
      reading = readsInChunks(process.pid());
      if (!reading) ::usleep(1000);
    }
    ASSERT_TRUE(reading) << c.signal;
    // Mostly somewhere in the log; at its start is as good.
    ::usleep(200'000);
    process.signal(c.signal);
    // Ended within a second of the signal, every thread with it.
    EXPECT_EQ(process.wait(1000), 3) << c.signal;
    const std::string err = dir.readFile("stderr.txt");
    const std::string stop = std::string("Talmor: stopped by ") +
                             (c.signal == SIGTERM ? "SIGTERM" : "SIGINT") + " at log line ";
    ASSERT_TRUE(err.starts_with(stop)) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(dir.readFile("stdout.txt"), "");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      left.push_back(entry.path().string().substr(dir.path().size() + 1));
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"FD.LOG", "TALMOR.LOG", "bbs", "bbs/TALMOR.ANS",
                                              "stderr.txt", "stdout.txt"}));
    EXPECT_EQ(dir.readFile("bbs/TALMOR.ANS"), "the screen of an earlier run");
    if (c.signal == SIGTERM) {
      EXPECT_EQ(dir.readFile("TALMOR.LOG"), kEarlierReport);
      continue;
    }
    // The report holds the lines up to the one named: what one pass over
    // those lines writes before the end of its log.
    const long line = std::stol(err.substr(stop.size()));
    std::size_t cut = 0;
    for (long n = 0; n < line; ++n) cut = log.find('\n', cut) + 1;
    TempDirectory cutDir;
    cutDir.writeFile("FD.LOG", log.substr(0, cut));
    const Outputs whole = runIn(cutDir, {"--threads=1"});
    const std::string stopped = withoutMoments("TALMOR.LOG", dir.readFile("TALMOR.LOG"));
    ASSERT_EQ(whole.at("status"), "0");
    EXPECT_TRUE(whole.at("TALMOR.LOG").starts_with(stopped)) << "stopped at line " << line;
    // What follows there is the end of the log: the screen's copy.
    EXPECT_LT(whole.at("TALMOR.LOG").size() - stopped.size(), 4000u) << "stopped at line " << line;
  }
}

}  // namespace
}  // namespace talmor
