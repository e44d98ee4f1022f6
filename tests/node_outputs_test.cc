// The node summary (--nodes) and the JSON document (--json=) of whole runs:
// the fixture log in tests/fixtures/nodes against its hand-checked
// expected.NOD and expected.json, the totals against the finished screen,
// and the program's behaviour with standard output and paths that cannot
// be written.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/statistics.h"
#include "screen/figure_cells.h"
#include "screen/cell_reading.h"
#include "support/json_schema.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(TALMOR_SOURCE_DIR) / "tests/fixtures/nodes";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A run of the fixture with both options, the JSON document in h's directory.
int runFixture(RunHarness& h) {
  const std::string typed = "/NB /NP --nodes --json=" + h.path("Stats.json");
  h.run.typedTail = typed;
  return h.execute(readText(kFixture / "FD.LOG"), upper(typed));
}

TEST(NodeOutputs, FixtureGivesTheHandCheckedNodeSummary) {
  RunHarness h;
  ASSERT_EQ(runFixture(h), 0);
  EXPECT_EQ(h.readFile("TALMOR.NOD"), readText(kFixture / "expected.NOD"));
}

TEST(NodeOutputs, FixtureGivesTheExpectedDocument) {
  RunHarness h;
  ASSERT_EQ(runFixture(h), 0);
  ASSERT_TRUE(h.fileExists("Stats.json"));  // the name as typed
  const std::string raw = h.readFile("Stats.json");
  EXPECT_TRUE(matchesSchema(raw));
  nlohmann::json expected = nlohmann::json::parse(readText(kFixture / "expected.json"));
  // The paths of this run's files, as they are on the disk.
  expected["log_path"] = h.path("FD.LOG");
  expected["report_path"] = h.path("TALMOR.LOG");
  const nlohmann::json got = nlohmann::json::parse(raw);
  EXPECT_EQ(got, expected) << nlohmann::json::diff(expected, got).dump(2);
}

// The figures of the totals line (the last line of the .NOD).
std::vector<std::string> totalsOf(const std::string& nod) {
  const std::size_t end = nod.rfind("\r\n");
  const std::size_t start = nod.rfind("\r\n", end - 1) + 2;
  std::istringstream line(nod.substr(start, end - start));
  std::vector<std::string> figures;
  for (std::string figure; line >> figure;) figures.push_back(figure);
  return figures;
}

// The number a figure's cell shows (a byte total's unit after it left out).
int cellNumber(RunHarness& h, ScreenCell cell) { return std::stoi(cellOf(h.screen, cell)); }

TEST(NodeOutputs, TotalsAreTheScreensFigures) {
  RunHarness h;
  ASSERT_EQ(runFixture(h), 0);
  const std::vector<std::string> totals = totalsOf(h.readFile("TALMOR.NOD"));
  ASSERT_EQ(totals.size(), 9u);
  int pollsIn = 0;
  int pollsOut = 0;
  int sentKilobytes = 0;
  int receivedKilobytes = 0;
  for (int c = 1; c <= Statistics::kPollClasses; ++c) {
    pollsIn += cellNumber(h, cells::pollsInCell(c));
    pollsOut += cellNumber(h, cells::pollsOutCell(c));
    sentKilobytes += cellNumber(h, cells::bytesSentCell(c));
    receivedKilobytes += cellNumber(h, cells::bytesReceivedCell(c));
  }
  EXPECT_EQ(totals[0], std::to_string(pollsIn));
  EXPECT_EQ(totals[1], std::to_string(pollsOut));
  // Each class's kilobytes are rounded on their own; in this log their sum
  // is the rounded total.
  EXPECT_EQ(totals[3], std::to_string(sentKilobytes));
  EXPECT_EQ(totals[5], std::to_string(receivedKilobytes));
  // Complete files; the screen counts the incomplete one of each direction
  // too.
  const int txFiles = cellNumber(h, cells::kTxBundles) + cellNumber(h, cells::kTxPackets) +
                      cellNumber(h, cells::kTxTics) + cellNumber(h, cells::kTxOtherFiles);
  const int rxFiles = cellNumber(h, cells::kRxBundles) + cellNumber(h, cells::kRxPackets) +
                      cellNumber(h, cells::kRxTics) + cellNumber(h, cells::kRxOtherFiles);
  EXPECT_EQ(totals[4], std::to_string(txFiles - 1));
  EXPECT_EQ(totals[6], std::to_string(rxFiles - 1));
  // Poller and polling on-line time together.
  EXPECT_EQ(cellOf(h.screen, cells::kPollerOnline), "  1:21");
  EXPECT_EQ(cellOf(h.screen, cells::kPollingOnline), "  2:17");
  EXPECT_EQ(totals[7], "3:38");
  EXPECT_EQ(cellOf(h.screen, cells::kCost), "  1.65");
  EXPECT_EQ(totals[8], "1.65");
}

// A cost of half a hundredth lies between two texts: the totals line shows
// the one the window's cost shows, whichever way the window rounds it.
TEST(NodeOutputs, TotalCostIsTheScreensCostAtEveryHalfHundredth) {
  const struct {
    const char* cost;   // the last figure of the From line
    const char* shown;  // as the window shows it
  } cases[] = {
      {"45", "0.45"},       {"1.5", "0.01"},       {"0.5", "0.00"},
      {"12.5", "0.13"},     {"19972.5", "199.73"}, {"2.5", "0.03"},
      {"99998.5", "999.98"},
  };
  for (const auto& c : cases) {
    RunHarness h;
    const std::string log = std::string("----------  Mon 01 Jan 96, FD 2.20.mL\r\n") +
                            "+  1:25:22  RING\r\n" + "+  1:25:42  CONNECT 24000/ARQ/V34\r\n" +
                            "+  1:25:44  Red Rock, Sydney, 3:555/906\r\n" +
                            "+  1:26:00  From 3:555/906, 0:16, " + c.cost + "\r\n";
    ASSERT_EQ(h.execute(log, "/NB /NP --NODES"), 0) << c.cost;
    std::string screen = cellOf(h.screen, cells::kCost);
    screen.erase(0, screen.find_first_not_of(' '));
    EXPECT_EQ(screen, c.shown) << c.cost;
    const std::vector<std::string> totals = totalsOf(h.readFile("TALMOR.NOD"));
    ASSERT_EQ(totals.size(), 9u) << c.cost;
    EXPECT_EQ(totals[8], c.shown) << c.cost;
  }
}

TEST(NodeOutputs, WithoutTheOptionsNothingMoreIsWritten) {
  RunHarness h;
  ASSERT_EQ(h.execute(readText(kFixture / "FD.LOG"), "/NB /NP"), 0);
  EXPECT_FALSE(h.fileExists("TALMOR.NOD"));
  EXPECT_EQ(h.run.nodes, nullptr);
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome runTalmor(RunHarness& h, const std::string& arguments) {
  const std::string command = "cd '" + h.directory + "' && FD='" + h.directory + "' " +
                              TALMOR_BINARY + " /NP /NB " + arguments +
                              " </dev/null >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, h.readFile("stdout.txt"),
          h.readFile("stderr.txt")};
}

TEST(NodeOutputs, DashWritesTheDocumentToStandardOutput) {
  RunHarness h;
  h.writeFile("FD.LOG", readText(kFixture / "FD.LOG"));
  const Outcome outcome = runTalmor(h, "--json=-");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(matchesSchema(outcome.out));
  const nlohmann::json document = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(document["nodes"].size(), 5u);
  EXPECT_FALSE(h.fileExists("TALMOR.NOD"));
  EXPECT_FALSE(h.fileExists("-"));
}

TEST(NodeOutputs, APathThatCannotBeWrittenEndsTheRunWithItsCode) {
  const struct {
    const char* arguments;
    const char* message;  // the failure handler's, for the code
  } cases[] = {
      {"--json=nodir/x.json", "Oh No! The File or path was not found!"},  // 76
      {"--json=adir", "Oh No! An Invalid file name has been supplied!"},  // 75
      {"--nodes /OUT=REPORT.NOD", "Error Code: 55"},  // the report itself
      {"--json=FD.LOG", "Error Code: 55"},             // the log being read
      // Other outputs of the run are not replaced.
      {"--nodes --json=TALMOR.NOD", "Error Code: 55"},
      {"--json=TALMOR.LOG", "Error Code: 55"},
      {"/BBS=adir --json=adir/TALMOR.ASL", "Error Code: 55"},
      // The report's lock file, removed when the run lets the lock go:
      // the document would be gone after a run that says it completed.
      {"--json=.TALMOR.LOG.lock", "Error Code: 55"},
      {"--json=.talmor.log.LOCK", "Error Code: 55"},
  };
  for (const auto& c : cases) {
    RunHarness h;
    h.writeFile("FD.LOG", readText(kFixture / "FD.LOG"));
    fs::create_directory(h.path("adir"));
    const Outcome outcome = runTalmor(h, c.arguments);
    EXPECT_EQ(outcome.status, 1) << c.arguments;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.arguments << ": " << outcome.err;
    EXPECT_EQ(readText(h.path("FD.LOG")), readText(kFixture / "FD.LOG")) << c.arguments;
  }
}

TEST(NodeOutputs, AJsonOptionWithoutAPathIsRejected) {
  RunHarness h;
  h.writeFile("FD.LOG", "");
  const Outcome outcome = runTalmor(h, "--json=");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("--json= needs a path"), std::string::npos);
  EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
}

}  // namespace
}  // namespace talmor
