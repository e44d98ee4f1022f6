// Runs over a period (--since=, --until=) against runs over the log cut at
// the day lines the period names: the sample log, the fixture logs and
// generated logs of several seeds give the same report (its fourth line
// aside, which names the log), BBS screens, node summary, JSON document
// (but for its paths, its moment and the period it records; valid under
// the schema), finished screen and exit
// status as a run over a log that holds only the part. Then the dates that
// are refused, the number of the line a failure names, and --incremental
// with a period.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "app/run_context.h"
#include "log/day_date.h"
#include "platform/text_screen.h"
#include "support/fixed_clock.h"
#include "support/json_schema.h"
#include "support/mailer_directory.h"
#include "support/scripted_console.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

struct Outcome {
  int status = -1;
  bool resumed = false;
  std::string report;  // without its fourth line
  std::string producedLine;
  std::string ans, asc, asl, nodes;
  nlohmann::json json;  // without its paths, its moment and the period
  nlohmann::json period;
  std::string screen;  // rows 1-24 of the finished screen, characters and colours
  std::vector<std::string> messages;
  std::vector<std::string> notices;
  bool reportExists = false;
};

// Copies of the JSON documents the runs of a test wrote, checked against
// the schema in one go when the test's DocumentsChecked ends (a check of
// each on its own would start the checker hundreds of times).
struct DocumentsChecked {
  DocumentsChecked() { current() = this; }
  ~DocumentsChecked() {
    current() = nullptr;
    EXPECT_TRUE(filesMatchSchema(paths)) << paths.size() << " documents";
  }
  DocumentsChecked(const DocumentsChecked&) = delete;
  DocumentsChecked& operator=(const DocumentsChecked&) = delete;
  static DocumentsChecked*& current() {
    static DocumentsChecked* checked = nullptr;
    return checked;
  }

  MailerDirectory copies;
  std::vector<std::string> paths;
};

// A copy of the document at `path`, for the test's DocumentsChecked.
void keepDocument(const std::string& path) {
  DocumentsChecked* const checked = DocumentsChecked::current();
  ASSERT_NE(checked, nullptr) << "a test that writes documents checks them";
  const std::string copy =
      checked->copies.file("document-" + std::to_string(checked->paths.size()) + ".json");
  fs::copy_file(path, copy);
  checked->paths.push_back(copy);
}

// One whole run in `d` (FD=d) with the tail as typed (the host hands it
// over upper-cased); BBS screens into d/bbs, --nodes and a JSON document.
Outcome runIn(const MailerDirectory& d, const std::string& tail, bool outputs = true) {
  TextScreen screen;
  ScriptedConsole console;
  FixedClock clock{"01-05-1996", "12:34:56"};
  auto run = std::make_unique<Run>(screen, console, clock);
  run->environment = {"PATH=/usr/bin", "FD=" + d.path};
  std::string typed = tail + " /NP /NB";
  if (outputs) typed += " /BBS=" + d.path + "/bbs/ --nodes --json=" + d.file("stats.json");
  run->typedTail = typed;
  run->commandTail = upper(typed);
  Outcome outcome;
  outcome.status = Driver::execute(*run);
  outcome.resumed = run->incremental.resumed();
  for (const auto& message : console.messages) outcome.messages.push_back(message.second);
  outcome.notices = console.notices;
  outcome.reportExists = fs::exists(d.file("TALMOR.LOG"));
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
  outcome.ans = readWholeFile(d.file("bbs/TALMOR.ANS"));
  outcome.asc = readWholeFile(d.file("bbs/TALMOR.ASC"));
  outcome.asl = readWholeFile(d.file("bbs/TALMOR.ASL"));
  outcome.nodes = readWholeFile(d.file("TALMOR.NOD"));
  if (outputs && fs::exists(d.file("stats.json"))) {
    outcome.json = nlohmann::json::parse(readWholeFile(d.file("stats.json")));
    if (outcome.json.contains("period")) outcome.period = outcome.json["period"];
    keepDocument(d.file("stats.json"));
    for (const char* key : {"log_path", "report_path", "produced_at", "period"}) {
      outcome.json.erase(key);
    }
  }
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      outcome.screen += static_cast<char>(screen.charAt(row, column));
      outcome.screen += static_cast<char>(screen.attrAt(row, column));
    }
  }
  return outcome;
}

// The part of `log` that the period selects, cut the plain way: from the
// first day line dated on or after `since` (from the first line without
// it) up to the first day line after that dated after `until`.
std::string cutLog(const std::string& log, std::optional<DayNumber> since,
                   std::optional<DayNumber> until) {
  std::size_t start = since ? std::string::npos : 0;
  std::size_t end = log.size();
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t lineEnd = log.find_first_of("\r\n", at);
    if (lineEnd == std::string::npos) lineEnd = log.size();
    const std::optional<DayNumber> date =
        dayLineDate(std::string_view(log).substr(at, lineEnd - at));
    if (start == std::string::npos) {
      if (date && *date >= *since) start = at;
    }
    if (start != std::string::npos && until && date && *date > *until) {
      end = at;
      break;
    }
    at = lineEnd + 1;
    if (lineEnd < log.size() && log[lineEnd] == '\r' && at < log.size() && log[at] == '\n') ++at;
  }
  if (start == std::string::npos) return "";
  return log.substr(start, end - start);
}

// The dates of the log's dated day lines, in order, each once.
std::vector<DayNumber> daysOf(const std::string& log) {
  std::vector<DayNumber> days;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t lineEnd = log.find_first_of("\r\n", at);
    if (lineEnd == std::string::npos) lineEnd = log.size();
    if (const auto date = dayLineDate(std::string_view(log).substr(at, lineEnd - at))) {
      if (days.empty() || days.back() != *date) days.push_back(*date);
    }
    at = lineEnd + 1;
  }
  return days;
}

struct Period {
  std::optional<DayNumber> since;
  std::optional<DayNumber> until;
};

std::string optionsOf(const Period& period) {
  std::string tail;
  if (period.since) tail += " --since=" + isoDate(*period.since);
  if (period.until) tail += " --until=" + isoDate(*period.until);
  return tail;
}

std::string describe(const Period& period) {
  return (period.since ? isoDate(*period.since) : "") + ".." +
         (period.until ? isoDate(*period.until) : "");
}

// A run over the period against a run over the cut log.
void compareWithCut(const std::string& log, const Period& period, const std::string& what) {
  MailerDirectory whole;
  MailerDirectory cut;
  writeWholeFile(whole.file("FD.LOG"), log);
  writeWholeFile(cut.file("FD.LOG"), cutLog(log, period.since, period.until));
  const std::string label = what + " " + describe(period);
  const Outcome got = runIn(whole, optionsOf(period));
  const Outcome expected = runIn(cut, "");
  ASSERT_EQ(got.status, 0) << label;
  ASSERT_EQ(expected.status, 0) << label;
  EXPECT_EQ(got.report, expected.report) << label;
  EXPECT_EQ(got.ans, expected.ans) << label;
  EXPECT_EQ(got.asc, expected.asc) << label;
  EXPECT_EQ(got.asl, expected.asl) << label;
  EXPECT_EQ(got.nodes, expected.nodes) << label;
  EXPECT_EQ(got.json, expected.json) << label;
  EXPECT_EQ(got.screen, expected.screen) << label;
  // The header and the document name the real log, and the document the
  // period.
  EXPECT_EQ(got.producedLine,
            " Produced on: 05-Jan-1996 at 12:34:56 from " + upper(whole.file("FD.LOG")))
      << label;
  const auto day = [](const std::optional<DayNumber>& d) {
    return d ? nlohmann::json(isoDate(*d)) : nlohmann::json(nullptr);
  };
  EXPECT_EQ(got.period, (nlohmann::json{{"since", day(period.since)}, {"until", day(period.until)}}))
      << label;
  EXPECT_TRUE(expected.period.is_null()) << label;
}

// Periods around the days of a log: each day alone, from each day on, up
// to each day, and the days before and after all of them.
std::vector<Period> periodsAround(const std::vector<DayNumber>& days, std::size_t most) {
  std::vector<Period> periods;
  if (days.empty()) {
    periods.push_back({*dayNumberOf(1996, 1, 1), std::nullopt});
    periods.push_back({std::nullopt, *dayNumberOf(1996, 1, 1)});
    return periods;
  }
  const DayNumber first = days.front();
  const DayNumber last = days.back();
  periods.push_back({first - 1, std::nullopt});
  periods.push_back({last + 1, std::nullopt});
  periods.push_back({std::nullopt, first - 1});
  periods.push_back({std::nullopt, last});
  periods.push_back({first - 3, last + 3});
  // Evenly over the days, at most `most` of each kind.
  const std::size_t step = days.size() > most ? days.size() / most : 1;
  for (std::size_t i = 0; i < days.size(); i += step) {
    periods.push_back({days[i], days[i]});
    periods.push_back({days[i], std::nullopt});
    periods.push_back({std::nullopt, days[i]});
    // Between two days of the log (none when they follow each other).
    if (i + 1 < days.size() && days[i] + 1 < days[i + 1]) {
      periods.push_back({days[i] + 1, days[i + 1] - 1});
    }
  }
  return periods;
}

TEST(Period, SampleLogIsTheCutLog) {
  DocumentsChecked checked;
  const std::string log = readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG");
  const std::vector<DayNumber> days = daysOf(log);
  ASSERT_GE(days.size(), 3U);
  for (const Period& period : periodsAround(days, 10)) compareWithCut(log, period, "sample");
  // Two days out of the middle.
  compareWithCut(log, {days[1], days[2]}, "sample");
}

TEST(Period, FixtureLogsAreTheCutLogs) {
  DocumentsChecked checked;
  const fs::path root(TALMOR_SOURCE_DIR);
  int logs = 0;
  for (const char* folder : {"tests/fixtures/calls", "tests/fixtures/incremental"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      if (entry.path().extension() != ".log") continue;
      const std::string log = readWholeFile(entry.path().string());
      for (const Period& period : periodsAround(daysOf(log), 4)) {
        compareWithCut(log, period, entry.path().filename().string());
      }
      ++logs;
    }
  }
  const std::string nodes = readWholeFile((root / "tests/fixtures/nodes/FD.LOG").string());
  for (const Period& period : periodsAround(daysOf(nodes), 4)) compareWithCut(nodes, period, "nodes");
  EXPECT_GT(logs, 10);
}

// A generated log of about `size` bytes (bench/generate_log.py).
std::string generatedLog(int seed, const std::string& size) {
  MailerDirectory d;
  const std::string out = d.file("generated.log");
  const std::string command = "python3 " + std::string(TALMOR_SOURCE_DIR) +
                              "/bench/generate_log.py --seed " + std::to_string(seed) +
                              " --size " + size + " --out " + out;
  if (std::system(command.c_str()) != 0) return "";
  return readWholeFile(out);
}

TEST(Period, GeneratedLogsAreTheCutLogs) {
  DocumentsChecked checked;
  // Larger than what is read from the start, so that the part is found by
  // position.
  for (const int seed : {3, 17, 40}) {
    const std::string log = generatedLog(seed, "3M");
    ASSERT_GT(log.size(), std::size_t{2} << 20) << "bench/generate_log.py needs python3";
    const std::vector<DayNumber> days = daysOf(log);
    ASSERT_GT(days.size(), 20U);
    const std::string what = "seed " + std::to_string(seed);
    const DayNumber last = days.back();
    // The last week, a week in the middle, a day, a month from the start.
    for (const Period& period :
         {Period{last - 7, std::nullopt}, Period{days[days.size() / 2], days[days.size() / 2] + 6},
          Period{days[3], days[3]}, Period{std::nullopt, days[0] + 30}, Period{days[1] + 1, last - 1},
          Period{last + 1, std::nullopt}, Period{days[0] - 10, days[0] - 1}}) {
      compareWithCut(log, period, what);
    }
  }
}

// Writes `bytes` into the FIFO at `path` on a thread of its own. The run
// stops reading where the part ends: the rest meets a closed FIFO (EPIPE,
// with SIGPIPE held back on the thread).
std::thread feedFifo(const std::string& path, const std::string& bytes) {
  return std::thread([path, &bytes] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = ::open(path.c_str(), O_WRONLY);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
}

TEST(Period, ALogReadFromAFifo) {
  DocumentsChecked checked;
  // A log that cannot be searched by position: the lines before the part
  // are read and passed over.
  const std::string log = readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG");
  const std::vector<DayNumber> days = daysOf(log);
  for (const Period& period : {Period{days[1], days[2]}, Period{days[2], std::nullopt},
                               Period{days.back() + 1, std::nullopt}}) {
    MailerDirectory fifo;
    MailerDirectory cut;
    ASSERT_EQ(::mkfifo(fifo.file("FD.LOG").c_str(), 0600), 0);
    writeWholeFile(cut.file("FD.LOG"), cutLog(log, period.since, period.until));
    std::thread writer = feedFifo(fifo.file("FD.LOG"), log);
    const Outcome got = runIn(fifo, optionsOf(period));
    writer.join();
    const Outcome expected = runIn(cut, "");
    ASSERT_EQ(got.status, 0) << describe(period);
    EXPECT_EQ(got.report, expected.report) << describe(period);
    EXPECT_EQ(got.asc, expected.asc) << describe(period);
    EXPECT_EQ(got.nodes, expected.nodes) << describe(period);
    EXPECT_EQ(got.json, expected.json) << describe(period);
  }
}

TEST(Period, DatesThatAreRefused) {
  DocumentsChecked checked;
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"--since=1996-02-30", "--since=1996-02-30 is not a date written YYYY-MM-DD."},
      {"--until=96-01-01", "--until=96-01-01 is not a date written YYYY-MM-DD."},
      {"--since=", "--since= is not a date written YYYY-MM-DD."},
      {"--until=1996-1-5", "--until=1996-1-5 is not a date written YYYY-MM-DD."},
      {"--since=yesterday", "--since=yesterday is not a date written YYYY-MM-DD."},
      {"--since=1996-01-01 --until=1996-13-01",
       "--until=1996-13-01 is not a date written YYYY-MM-DD."},
      {"--since=1996-01-02 --until=1996-01-01", "--since=1996-01-02 is after --until=1996-01-01."},
      {"--until=1995-01-01 --since=2000-01-01", "--since=2000-01-01 is after --until=1995-01-01."},
      // The last of several counts.
      {"--since=1996-01-01 --since=1996-01-09 --until=1996-01-05",
       "--since=1996-01-09 is after --until=1996-01-05."},
  };
  for (const auto& c : cases) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), "----------  Mon 01 Jan 96, FD 2.20.mL\r\n");
    const Outcome got = runIn(d, c.options);
    EXPECT_EQ(got.status, 2) << c.options;
    const std::vector<std::string> expected = {"", "Talmor Statistics Generator 2.11", "",
                                               c.message, "See the manual page, talmor(1).", ""};
    EXPECT_EQ(got.messages, expected) << c.options;
    // Refused before anything was opened.
    EXPECT_FALSE(got.reportExists) << c.options;
    EXPECT_FALSE(fs::exists(d.file("stats.json"))) << c.options;
  }
  // The same day twice is a period of one day.
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), "----------  Mon 01 Jan 96, FD 2.20.mL\r\n");
  EXPECT_EQ(runIn(d, "--since=1996-01-01 --until=1996-01-01").status, 0);
}

// A log of three days whose second holds a call with a file size that
// ends the run (an overflow of the byte totals).
std::string logWithFailureOnDay(int failingDay) {
  std::string log = "+  0:00:01  Begin, before any day line\r\n";
  const char* days[] = {"Mon 01 Jan 96", "Tue 02 Jan 96", "Wed 03 Jan 96"};
  for (int day = 0; day < 3; ++day) {
    log += "----------  " + std::string(days[day]) + ", FD 2.20.mL\r\n";
    log += "+  0:09:31  Begin, FrontDoor 2.20.mL, Task 1\r\n";
    log += "=  1:00:00  Calling Some BBS (2:123/456), 555-1234\r\n";
    log += "+  1:00:20  CONNECT 14400/ARQ\r\n";
    log += "+  1:00:22  Some BBS, Somewhere, 2:123/456\r\n";
    const std::string size = day == failingDay ? "99999999999999999999" : "3072";
    log += "*  1:00:25  Sent 00000001.PKT, " + size + ", 1024 cps\r\n";
    log += "+  1:00:40  To 2:123/456, 0:20, 0\r\n";
  }
  return log;
}

// The number of the line of `log` that holds `text`, counted from 1.
int lineNumberOf(const std::string& log, const std::string& text) {
  const std::size_t at = log.find(text);
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) line += log[i] == '\n' ? 1 : 0;
  return line;
}

TEST(Period, AFailureNamesTheLineOfTheWholeLog) {
  DocumentsChecked checked;
  for (const int failingDay : {1, 2}) {
    const std::string log = logWithFailureOnDay(failingDay);
    const int bad = lineNumberOf(log, "99999999999999999999");
    for (const char* period : {"--since=1996-01-02", "--since=1996-01-02 --until=1996-01-03",
                               "--until=1996-01-03", "--since=1996-01-01"}) {
      // From a file, and from a FIFO.
      for (const bool fromFifo : {false, true}) {
        MailerDirectory d;
        std::thread writer;
        if (fromFifo) {
          ASSERT_EQ(::mkfifo(d.file("FD.LOG").c_str(), 0600), 0);
          writer = feedFifo(d.file("FD.LOG"), log);
        } else {
          writeWholeFile(d.file("FD.LOG"), log);
        }
        const Outcome got = runIn(d, period);
        if (writer.joinable()) writer.join();
        ASSERT_EQ(got.status, 1) << period;
        const std::string expected =
            "Error Code: 6 occured on processing Log line " + std::to_string(bad) + " :";
        ASSERT_GE(got.messages.size(), 3U) << period;
        EXPECT_EQ(got.messages[2], expected) << period << " fifo " << fromFifo;
        const std::string errorFile = readWholeFile(d.file("TALMOR.ERR"));
        EXPECT_NE(errorFile.find(expected + "\r\n"), std::string::npos) << period;
      }
    }
  }
}

TEST(Period, AFailureAfterAResumedRunNamesTheLineOfTheWholeLog) {
  DocumentsChecked checked;
  // The run goes on from a state kept inside the part: where the part
  // begins is found again for the failure's line number.
  const std::string log = logWithFailureOnDay(2);
  const int bad = lineNumberOf(log, "99999999999999999999");
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), log.substr(0, log.find("----------  Wed")));
  ASSERT_EQ(runIn(d, "--incremental --since=1996-01-02").status, 0);
  writeWholeFile(d.file("FD.LOG"), log);
  const Outcome got = runIn(d, "--incremental --since=1996-01-02");
  EXPECT_TRUE(got.resumed);
  ASSERT_EQ(got.status, 1);
  ASSERT_GE(got.messages.size(), 3U);
  EXPECT_EQ(got.messages[2], "Error Code: 6 occured on processing Log line " + std::to_string(bad) + " :");
}

TEST(Period, IncrementalRunsAreTheCutLog) {
  DocumentsChecked checked;
  // A log grown piece by piece with an incremental run over a period
  // after each piece: each gives what a run over the cut of the log as it
  // stands gives, and goes on from the state of the one before.
  const std::string log = readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG");
  const std::vector<DayNumber> days = daysOf(log);
  ASSERT_GE(days.size(), 4U);
  for (const Period& period : {Period{days[1], days[2]}, Period{days[1], std::nullopt},
                               Period{std::nullopt, days[1]}}) {
    MailerDirectory incremental;
    MailerDirectory cut;
    int resumed = 0;
    for (std::size_t piece = 1; piece <= 8; ++piece) {
      std::size_t size = log.size() * piece / 8;
      size = piece == 8 ? log.size() : log.find('\n', size) + 1;
      const std::string grown = log.substr(0, size);
      writeWholeFile(incremental.file("FD.LOG"), grown);
      writeWholeFile(cut.file("FD.LOG"), cutLog(grown, period.since, period.until));
      const std::string label = describe(period) + " piece " + std::to_string(piece);
      const Outcome got = runIn(incremental, optionsOf(period) + " --incremental");
      const Outcome expected = runIn(cut, "");
      ASSERT_EQ(got.status, 0) << label;
      EXPECT_EQ(got.report, expected.report) << label;
      EXPECT_EQ(got.asc, expected.asc) << label;
      EXPECT_EQ(got.nodes, expected.nodes) << label;
      EXPECT_EQ(got.json, expected.json) << label;
      resumed += got.resumed ? 1 : 0;
    }
    EXPECT_GE(resumed, 4) << describe(period);
  }
}

TEST(Period, AStateOfAnotherPeriodIsNotUsed) {
  DocumentsChecked checked;
  const std::string log = readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG");
  const std::vector<DayNumber> days = daysOf(log);
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), log);
  ASSERT_EQ(runIn(d, "--incremental --since=" + isoDate(days[1])).status, 0);
  // The same period goes on from the state; another one, or none, reads
  // its part again.
  EXPECT_TRUE(runIn(d, "--incremental --since=" + isoDate(days[1])).resumed);
  for (const std::string& other :
       {"--since=" + isoDate(days[2]), "--since=" + isoDate(days[1]) + " --until=" + isoDate(days[3]),
        std::string()}) {
    MailerDirectory cut;
    writeWholeFile(d.file("FD.LOG"), log);
    ASSERT_EQ(runIn(d, "--incremental --since=" + isoDate(days[1])).status, 0);
    const Outcome got = runIn(d, "--incremental " + other);
    EXPECT_FALSE(got.resumed) << other;
    Period period;
    const std::size_t since = other.find("--since=");
    const std::size_t until = other.find("--until=");
    if (since != std::string::npos) period.since = readIsoDate(other.substr(since + 8, 10));
    if (until != std::string::npos) period.until = readIsoDate(other.substr(until + 8, 10));
    writeWholeFile(cut.file("FD.LOG"), cutLog(log, period.since, period.until));
    EXPECT_EQ(got.report, runIn(cut, "").report) << other;
  }
}

}  // namespace
}  // namespace talmor
