// How each kind of ending leaves the outputs, and what the BBS screens may
// carry to a caller: a stop from outside (SIGTERM, SIGHUP) or a kill keeps
// the outputs of the run before, the user's own stop (SIGINT) the report
// read so far; two runs on one screen directory leave one run's screens;
// the cleanup of temporaries leaves the log alone; control codes from the
// log never reach a screen file. Each case runs the binary.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/batch_process.h"
#include "support/binary_run.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";

std::string sampleLog() {
  std::ifstream in(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The report without the time of day of its fourth line, which differs
// from run to run.
std::string masked(std::string report) {
  const std::size_t at = report.find(" at ");
  if (at != std::string::npos && at < 400) report.replace(at + 4, 8, "HH:MM:SS");
  return report;
}

BinaryRun batchRun(const std::string& directory, std::vector<std::string> arguments) {
  BinaryRun run;
  run.directory = run.fd = directory;
  run.arguments = {"/NP", "/NB"};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return run;
}

// Every name in the directory (not below it) but the standard output files.
std::set<std::string> names(const std::string& directory) {
  std::set<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find("stdout.txt") == std::string::npos &&
        name.find("stderr.txt") == std::string::npos) {
      result.insert(name);
    }
  }
  return result;
}

const std::array<std::string, 4> kOutputs{"TALMOR.LOG", "BBS/TALMOR.ASC", "BBS/TALMOR.ANS",
                                          "BBS/TALMOR.ASL"};

std::array<std::string, 4> outputsOf(const RunHarness& h) {
  std::array<std::string, 4> now;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    now[i] = h.fileExists(kOutputs[i]) ? masked(h.readFile(kOutputs[i])) : "(none)";
  }
  return now;
}

void writeEarlier(const RunHarness& h) {
  for (const std::string& name : kOutputs) h.writeFile(name, "earlier " + name);
}

bool allEarlier(const std::array<std::string, 4>& now) {
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    if (now[i] != "earlier " + kOutputs[i]) return false;
  }
  return true;
}

// A stop from outside or a kill at a random moment: the report and the
// screens are those of the run before or the whole new ones, byte for
// byte. A stopped run says which report is in place; after a stop
// (unlike a kill) the four are all old or all new.
TEST(RunEndings, StopFromOutsideOrKillLeavesTheOldOrTheNewOutputs) {
  RunHarness h;
  h.writeFile("FD.LOG", repeated(sampleLog(), 20));
  ASSERT_EQ(::mkdir(h.path("BBS").c_str(), 0755), 0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runBinary(batchRun(h.directory, {"/BBS=BBS"})), kStatusCompleted);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const std::array<std::string, 4> whole = outputsOf(h);
  const std::string kept = "; the previous report " + h.path("TALMOR.LOG") + " was kept\n";
  std::mt19937 random(19);
  for (const int signal : {SIGTERM, SIGHUP, SIGKILL}) {
    int stopped = 0;
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::to_string(signal) + " round " + std::to_string(round));
      writeEarlier(h);
      const pid_t pid = startBinary(batchRun(h.directory, {"/BBS=BBS"}));
      // Anywhere in the run, a little past its end included.
      ::usleep(std::uniform_int_distribution<useconds_t>(
          0, static_cast<useconds_t>(took.count() * 11 / 10))(random));
      ::kill(pid, signal);
      const int status = waitBinary(pid);
      const std::array<std::string, 4> now = outputsOf(h);
      for (std::size_t i = 0; i < kOutputs.size(); ++i) {
        EXPECT_TRUE(now[i] == "earlier " + kOutputs[i] || now[i] == whole[i]) << kOutputs[i];
      }
      if (signal == SIGKILL) {
        EXPECT_TRUE(status == kStatusCompleted || status == -SIGKILL) << status;
        stopped += status == -SIGKILL;
        continue;
      }
      EXPECT_TRUE(status == kStatusCompleted || status == kStatusAborted || status == -signal)
          << status;
      if (status == kStatusCompleted) {
        EXPECT_EQ(now, whole);
        continue;
      }
      EXPECT_TRUE(allEarlier(now));
      if (status != kStatusAborted) continue;  // ended before its handlers were in place
      ++stopped;
      const std::string err = h.readFile("stderr.txt");
      const std::string start =
          std::string("Talmor: stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGHUP");
      EXPECT_EQ(err.substr(0, start.size()), start) << err;
      EXPECT_TRUE(err == start + " before the log was read; no report was written\n" ||
                  (err.size() > kept.size() && err.substr(err.size() - kept.size()) == kept))
          << err;
    }
    EXPECT_GT(stopped, 0) << signal;
  }
  // What the stopped and killed runs left does not stand in the way of the
  // next.
  ASSERT_EQ(runBinary(batchRun(h.directory, {"/BBS=BBS"})), kStatusCompleted);
  EXPECT_EQ(outputsOf(h), whole);
  EXPECT_EQ(names(h.directory), (std::set<std::string>{"BBS", "FD.LOG", "TALMOR.LOG"}));
  EXPECT_EQ(names(h.path("BBS")),
            (std::set<std::string>{"TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}));
}

// Stopped from outside with no report there before, the run leaves none
// and says so; SIGINT, the user's own stop, keeps the report read so far:
// the start of the whole report, without the screen copy, and no screens.
TEST(RunEndings, WhatEachStopSignalLeavesWhenTheLogIsHalfRead) {
  struct Case {
    int signal;
    bool earlier;  // outputs of a run before are there
  };
  const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGINT, true}};
  const std::string firstHalf = kDay + sampleLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.earlier ? " with earlier outputs" : ""));
    RunHarness h;
    ASSERT_EQ(::mkdir(h.path("BBS").c_str(), 0755), 0);
    h.writeFile("FD.LOG", firstHalf + firstHalf);
    ASSERT_EQ(runBinary(batchRun(h.directory, {"/BBS=BBS"})), kStatusCompleted);
    const std::string whole = masked(h.readFile("TALMOR.LOG"));
    for (const std::string& name : kOutputs) std::filesystem::remove(h.path(name));
    if (c.earlier) writeEarlier(h);
    // The log is a FIFO that gets the first half, so that the run stops
    // in the middle of it.
    std::filesystem::remove(h.path("FD.LOG"));
    ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
    BatchProcess run(h.directory, {{"/NP", "/NB", "/BBS=BBS"}, h.directory});
    const int fifo = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, firstHalf.data(), firstHalf.size()),
              static_cast<ssize_t>(firstHalf.size()));
    ASSERT_TRUE(run.waitUntilPolling(fifo));
    run.signal(c.signal);
    EXPECT_EQ(run.wait(), kStatusAborted);
    ::close(fifo);
    const std::string err = h.readFile("stderr.txt");
    const std::string line = "Talmor: stopped by " +
                             std::string(c.signal == SIGTERM  ? "SIGTERM"
                                         : c.signal == SIGHUP ? "SIGHUP"
                                                              : "SIGINT") +
                             " at log line ";
    ASSERT_EQ(err.substr(0, line.size()), line) << err;
    for (const std::string screen : {"BBS/TALMOR.ASC", "BBS/TALMOR.ANS", "BBS/TALMOR.ASL"}) {
      EXPECT_EQ(h.fileExists(screen), c.earlier) << screen;
      if (c.earlier) {
        EXPECT_EQ(h.readFile(screen), "earlier " + screen);
      }
    }
    if (c.signal != SIGINT) {
      EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
      const std::string none = "; no report was written to " + h.path("TALMOR.LOG") + "\n";
      EXPECT_EQ(err.substr(err.size() - std::min(err.size(), none.size())), none) << err;
      continue;
    }
    const std::string part = masked(h.readFile("TALMOR.LOG"));
    EXPECT_NE(part.find(" Produced on: "), std::string::npos);
    EXPECT_GT(part.size(), whole.size() / 4);
    EXPECT_LT(part.size(), whole.size());
    EXPECT_EQ(whole.compare(0, part.size(), part), 0);
    EXPECT_EQ(part.find("\xD5\xCD\xCD"), std::string::npos);  // no screen copy
    const std::string holds = "; the report holds the lines up to there\n";
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), holds.size())), holds) << err;
  }
}

// Two runs with different logs and reports but one screen directory, over
// and over: the three screens are always those of one of them.
TEST(RunEndings, TwoRunsOnOneScreenDirectoryLeaveOneRunsScreens) {
  RunHarness h;
  ASSERT_EQ(::mkdir(h.path("BBS").c_str(), 0755), 0);
  // Short logs of one length, so that the runs come to their screens at
  // about the same time; their first dates, and so their screens, differ.
  const std::string sample = sampleLog().substr(0, sampleLog().find('\n', 40000) + 1);
  h.writeFile("A.LOG", kDay + sample);
  h.writeFile("B.LOG", "----------  Tue 02 Jan 96, FD 2.20.mL\r\n" + sample);
  const std::array<std::string, 3> screens{"BBS/TALMOR.ASC", "BBS/TALMOR.ANS", "BBS/TALMOR.ASL"};
  auto screensNow = [&] {
    std::array<std::string, 3> now;
    for (std::size_t i = 0; i < screens.size(); ++i) now[i] = h.readFile(screens[i]);
    return now;
  };
  std::array<std::string, 3> alone[2];
  for (int i = 0; i < 2; ++i) {
    const std::string log = i == 0 ? "/LOG=A.LOG" : "/LOG=B.LOG";
    const std::string out = i == 0 ? "/OUT=A.OUT" : "/OUT=B.OUT";
    ASSERT_EQ(runBinary(batchRun(h.directory, {log, out, "/BBS=BBS"})), kStatusCompleted);
    alone[i] = screensNow();
  }
  for (std::size_t i = 0; i < screens.size(); ++i) ASSERT_NE(alone[0][i], alone[1][i]) << i;
  std::mt19937 random(5);
  int mixed = 0;
  for (int round = 0; round < 100; ++round) {
    BinaryRun a = batchRun(h.directory, {"/LOG=A.LOG", "/OUT=A.OUT", "/BBS=BBS"});
    BinaryRun b = batchRun(h.directory, {"/LOG=B.LOG", "/OUT=B.OUT", "/BBS=BBS"});
    a.outputStem = "a-";
    b.outputStem = "b-";
    const pid_t first = startBinary(round % 2 == 0 ? a : b);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(random));
    const pid_t second = startBinary(round % 2 == 0 ? b : a);
    EXPECT_EQ(waitBinary(first), kStatusCompleted) << round;
    EXPECT_EQ(waitBinary(second), kStatusCompleted) << round;
    const std::array<std::string, 3> now = screensNow();
    if (now != alone[0] && now != alone[1]) ++mixed;
  }
  EXPECT_EQ(mixed, 0);
  // Neither run leaves its lock or a temporary file behind.
  EXPECT_EQ(names(h.path("BBS")),
            (std::set<std::string>{"TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}));
}

// A log at the name of a temporary file is read, and never taken for a
// leftover by the cleanup in the directories the run writes into; a real
// leftover there still goes.
TEST(RunEndings, ALogAtATemporaryNameSurvivesTheCleanup) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string expected;  // the run's outputs beside the log
  };
  const Case cases[] = {
      {"report beside it", {}, "TALMOR.LOG"},
      {"screens beside it", {"/OUT=OUT/TALMOR.LOG", "/BBS=."}, "TALMOR.ASC"},
  };
  const std::string log = sampleLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunHarness h;
    ASSERT_EQ(::mkdir(h.path("OUT").c_str(), 0755), 0);
    h.writeFile(".TALMOR-0000ABCD.TMP", log);
    h.writeFile(".TALMOR-00000001.TMP", "left by a killed run");
    std::vector<std::string> arguments{"/LOG=.TALMOR-0000ABCD.TMP"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ASSERT_EQ(runBinary(batchRun(h.directory, arguments)), kStatusCompleted)
        << h.readFile("stderr.txt");
    ASSERT_TRUE(h.fileExists(".TALMOR-0000ABCD.TMP"));
    EXPECT_EQ(h.readFile(".TALMOR-0000ABCD.TMP"), log);
    EXPECT_FALSE(h.fileExists(".TALMOR-00000001.TMP"));
    EXPECT_TRUE(h.fileExists(c.expected));
  }
}

// Control codes in the log's text (ESC, BEL, NUL, DEL, ... in a day line,
// whose date the screen shows on its date row) reach no BBS screen: the
// text files hold no byte below 32 or 127 but their line ends, the ANSI
// screen no such byte but the escape characters of its own colour
// sequences; each code stands as "?" where the date shows it. The report
// and its copy of the screen keep the log's bytes.
TEST(RunEndings, ControlCodesInLogTextReachNoScreenFile) {
  // In place of the day's name, so that the date keeps to its room on the
  // date row (at most 15 characters).
  const std::string codes[] = {"\x1B[2J", std::string("\x07\x00", 2), "\x7F", "\x1B" "c\x09",
                               "\x08\x0C\x1A\x1F"};
  for (const std::string& code : codes) {
    SCOPED_TRACE(testing::PrintToString(code));
    RunHarness h;
    ASSERT_EQ(::mkdir(h.path("BBS").c_str(), 0755), 0);
    const std::string day = code + " 01 Jan 96,";
    std::string shown = code + " 01 Jan 96,";
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    h.writeFile("FD.LOG", "----------  " + day + " FD 2.20.mL\r\n" + sampleLog());
    ASSERT_EQ(runBinary(batchRun(h.directory, {"/BBS=BBS"})), kStatusCompleted);

    for (const char* name : {"BBS/TALMOR.ASC", "BBS/TALMOR.ASL"}) {
      const std::string file = h.readFile(name);
      EXPECT_NE(file.find(shown), std::string::npos) << name;
      for (std::size_t i = 0; i < file.size(); ++i) {
        const auto c = static_cast<unsigned char>(file[i]);
        if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
          ++i;
          continue;
        }
        EXPECT_FALSE(c < 32 || c == 127) << name << " byte " << i << ": " << int{c};
      }
    }
    // The ANSI screen: its own sequences taken out, no control byte is left.
    const std::string ansi = h.readFile("BBS/TALMOR.ANS");
    std::string cells;
    std::size_t i = 0;
    bool first = true;
    while (i < ansi.size()) {
      if (ansi[i] != '\x1B') {
        cells.push_back(ansi[i++]);
        continue;
      }
      std::size_t end = i + 1;
      const bool clear = first && ansi.compare(i, 4, "\x1B[2J") == 0;
      if (clear) {
        end = i + 4;
      } else {
        // ESC "[", "0;" or "1;", "5;" or nothing, "3x;4x", "m".
        const std::string rest = ansi.substr(i + 1, 10);
        const bool blink = rest.size() >= 5 && rest.compare(3, 2, "5;") == 0;
        const std::size_t colours = blink ? 5 : 3;
        const bool own = rest.size() >= colours + 6 && rest[0] == '[' &&
                         (rest[1] == '0' || rest[1] == '1') && rest[2] == ';' &&
                         rest[colours] == '3' && rest[colours + 1] >= '0' &&
                         rest[colours + 1] <= '7' && rest[colours + 2] == ';' &&
                         rest[colours + 3] == '4' && rest[colours + 4] >= '0' &&
                         rest[colours + 4] <= '7' && rest[colours + 5] == 'm';
        ASSERT_TRUE(own) << "a sequence not the export's own at byte " << i;
        end = i + 1 + colours + 6;
      }
      first = false;
      i = end;
    }
    ASSERT_EQ(cells.size(), 21u * 80u);
    EXPECT_NE(cells.find(shown), std::string::npos);
    for (const char c : cells) {
      EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << int{c};
    }
    // The report keeps the log's text, in its day line and its screen copy.
    const std::string report = h.readFile("TALMOR.LOG");
    const std::size_t inDayLine = report.find(day);
    ASSERT_NE(inDayLine, std::string::npos);
    EXPECT_NE(report.find(day, inDayLine + 1), std::string::npos);
    EXPECT_EQ(report.find(shown), std::string::npos);
  }
}

}  // namespace
}  // namespace talmor
