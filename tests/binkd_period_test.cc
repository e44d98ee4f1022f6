// Runs over binkd's log with a period (--binkd with --since=, --until=):
// only the lines dated within it are read, dated by the years inferred for
// the whole file, so that the outputs are those of a run over a log that
// holds only those lines; across New Year and over rotated files.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/binary_run.h"
#include "support/json_schema.h"
#include "support/modified_time.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

const std::string kFixtures = std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/";

int run(RunHarness& h, std::vector<std::string> arguments) {
  BinaryRun binary;
  binary.directory = h.directory;
  binary.fd = "/nonexistent";
  binary.arguments = std::move(arguments);
  return runBinary(binary);
}

// The report without its fourth line, which holds the time of the run.
std::string withoutProducedLine(const std::string& report) {
  std::size_t at = 0;
  for (int line = 0; line < 3; ++line) at = report.find("\r\n", at) + 2;
  const std::size_t end = report.find("\r\n", at);
  return report.substr(0, at) + report.substr(end);
}

// The lines of `log` whose day and month are among `days` ("31 Dec"),
// and the undated lines after one of them.
std::string linesOfDays(const std::string& log, const std::vector<std::string>& days) {
  std::istringstream in(log);
  std::string kept;
  bool keep = false;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 17 && line[11] == ':' && line[14] == ':') {
      keep = false;
      for (const std::string& day : days) keep = keep || line.compare(2, 6, day) == 0;
    }
    if (keep) kept += line + "\n";
  }
  return kept;
}

TEST(BinkdPeriod, APeriodGivesTheOutputsOfALogHoldingOnlyItsLines) {
  // The fixture runs from 30 Dec 2026 to 01 Jan 2027.
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> days;
    const char* lastYear;  // of the cut log's last line
  } cases[] = {
      {{"--since=2027-01-01"}, {"01 Jan"}, "2027"},
      {{"--until=2026-12-31"}, {"30 Dec", "31 Dec"}, "2026"},
      {{"--since=2026-12-31", "--until=2026-12-31"}, {"31 Dec"}, "2026"},
      {{"--since=2026-12-31", "--until=2027-01-01"}, {"31 Dec", "01 Jan"}, "2027"},
  };
  const std::string log = readWholeFile(kFixtures + "forms.log");
  for (const auto& c : cases) {
    const std::string what = c.options[0];
    RunHarness h;
    writeWholeFile(h.path("binkd.log"), log);
    setModified(h.path("binkd.log"), 2027, 1, 2);
    std::vector<std::string> arguments = {"--binkd", "/LOG=" + h.path("binkd.log"), "/NP",
                                          "--nodes", "--json=" + h.path("period.json")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(h, arguments), kStatusCompleted) << what << h.readFile("stderr.txt");
    const std::string report = h.readFile("TALMOR.LOG");
    const std::string nodes = h.readFile("TALMOR.NOD");
    nlohmann::json document = nlohmann::json::parse(h.readFile("period.json"));
    EXPECT_TRUE(matchesSchema(h.readFile("period.json"))) << what;
    ASSERT_TRUE(document.contains("period")) << what;
    document.erase("period");

    // The same log cut to the period's lines, in the same place.
    writeWholeFile(h.path("binkd.log"), linesOfDays(log, c.days));
    ASSERT_EQ(run(h, {"--binkd", "/LOG=" + h.path("binkd.log"), "/NP", "--nodes",
                      "--json=" + h.path("cut.json"), std::string("--year=") + c.lastYear}),
              kStatusCompleted)
        << what;
    EXPECT_EQ(withoutProducedLine(report), withoutProducedLine(h.readFile("TALMOR.LOG"))) << what;
    EXPECT_EQ(nodes, h.readFile("TALMOR.NOD")) << what;
    EXPECT_EQ(document, nlohmann::json::parse(h.readFile("cut.json"))) << what;
  }
}

TEST(BinkdPeriod, TheDocumentNamesThePeriodAndDatesItsLinesWithTheirYears) {
  RunHarness h;
  writeWholeFile(h.path("binkd.log"), readWholeFile(kFixtures + "forms.log"));
  setModified(h.path("binkd.log"), 2027, 1, 2);
  ASSERT_EQ(run(h, {"--binkd", "/LOG=" + h.path("binkd.log"), "/NP", "--since=2026-12-31",
                    "--json=" + h.path("s.json")}),
            kStatusCompleted);
  const nlohmann::json document = nlohmann::json::parse(h.readFile("s.json"));
  EXPECT_EQ(document["period"]["since"], "2026-12-31");
  EXPECT_TRUE(document["period"]["until"].is_null());
  // The BEGIN line of 30 Dec is left out; the first line read is of 31 Dec.
  EXPECT_EQ(document["first_date"], "2026-12-31T10:00:00");
  EXPECT_EQ(document["last_date"], "2027-01-01T00:06:01");
  // A period with none of the log's days in it: the report of an empty log.
  ASSERT_EQ(run(h, {"--binkd", "/LOG=" + h.path("binkd.log"), "/NP", "--since=2027-02-01",
                    "--json=" + h.path("e.json")}),
            kStatusCompleted);
  const nlohmann::json empty = nlohmann::json::parse(h.readFile("e.json"));
  EXPECT_EQ(empty["line_counter"], 0);
  EXPECT_EQ(empty["statistics"]["sessions_in_ok"], 0);
  EXPECT_TRUE(empty["first_date"].is_null());
}

TEST(BinkdPeriod, RotatedFilesAreCutByTheYearsOfEachFile) {
  RunHarness h;
  const auto session = [](const std::string& date, const std::string& id,
                          const std::string& address) {
    return "+ " + date + " 10:00:00 [" + id + "] incoming session with h [192.0.2.1]\n" + "+ " +
           date + " 10:00:01 [" + id + "] addr: " + address + "\n" + "+ " + date + " 10:00:02 [" +
           id + "] done (from " + address + ", OK, S/R: 0/0 (0/0 bytes))\n";
  };
  // 15 Dec of the older file is 2025, of the log itself 2026.
  writeWholeFile(h.path("binkd.log.2"), session("15 Dec", "1", "1:1/1") + session("01 Jan", "2", "1:1/2"));
  writeWholeFile(h.path("binkd.log.1"), session("02 Jan", "3", "1:1/3"));
  writeWholeFile(h.path("binkd.log"), session("03 Jan", "4", "1:1/4") + session("15 Dec", "5", "1:1/5"));
  setModified(h.path("binkd.log.2"), 2026, 1, 1);
  setModified(h.path("binkd.log.1"), 2026, 1, 2);
  setModified(h.path("binkd.log"), 2026, 12, 16);
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> addresses;
  } cases[] = {
      {{}, {"1:1/1", "1:1/2", "1:1/3", "1:1/4", "1:1/5"}},
      {{"--until=2025-12-31"}, {"1:1/1"}},
      {{"--since=2026-01-01", "--until=2026-01-02"}, {"1:1/2", "1:1/3"}},
      {{"--since=2026-12-15"}, {"1:1/5"}},
      {{"--since=2025-12-16", "--until=2026-12-14"}, {"1:1/2", "1:1/3", "1:1/4"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--binkd", "--rotated", "/LOG=" + h.path("binkd.log"),
                                          "/NP"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(h, arguments), kStatusCompleted) << h.readFile("stderr.txt");
    std::vector<std::string> got;
    std::istringstream in(h.readFile("TALMOR.LOG"));
    for (std::string line; std::getline(in, line);) {
      const std::string mark = "+ 10:00:00  Incoming: ";
      if (line.rfind(mark, 0) == 0) got.push_back(line.substr(mark.size(), 5));
    }
    EXPECT_EQ(got, c.addresses) << (c.options.empty() ? "" : c.options[0]);
  }
}

TEST(BinkdPeriod, ADateThatIsNoneIsRefusedBeforeAnythingIsOpened) {
  for (const char* option : {"--since=2026-02-30", "--until=26-12-01", "--since=2027-01-02"}) {
    RunHarness h;
    writeWholeFile(h.path("binkd.log"), readWholeFile(kFixtures + "forms.log"));
    std::vector<std::string> arguments = {"--binkd", "/LOG=" + h.path("binkd.log"), "/NP", option};
    if (std::string(option) == "--since=2027-01-02") arguments.push_back("--until=2027-01-01");
    EXPECT_EQ(run(h, arguments), kStatusRejected) << option;
    EXPECT_FALSE(h.fileExists("TALMOR.LOG")) << option;
  }
}

}  // namespace
}  // namespace talmor
