// A run's outputs are replaced all together or not at all: a write that
// fails at any one of them (the file-size limit reached there, a device
// that is always full) leaves the report, the BBS screens, the node
// summary and the JSON document of the run before, byte for byte, and no
// temporary file; for the mailer's log and for binkd's.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/binary_run.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

const std::string kFixtures = std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/";

// Every output of a run with /BBS=BBS --nodes --json=OUT.JSON, in the
// order the run writes them.
const std::vector<std::string> kOutputs = {"TALMOR.LOG",     "BBS/TALMOR.ASC", "BBS/TALMOR.ANS",
                                           "BBS/TALMOR.ASL", "TALMOR.NOD",     "OUT.JSON"};

struct LogKind {
  const char* name;
  std::string fixture;                 // the log, copied to `log` in the directory
  std::string log;
  std::vector<std::string> arguments;  // what reads it as its kind
};

const LogKind kKinds[] = {
    {"FrontDoor", "calls/caller_and_reject.log", "FD.LOG", {}},
    {"Binkd", "binkd/loopback.log", "BINKD.LOG", {"--binkd", "--year=2026", "/LOG=BINKD.LOG"}},
};

void PrintTo(const LogKind& kind, std::ostream* out) { *out << kind.name; }

BinaryRun runOf(const RunHarness& h, const LogKind& kind, const std::string& json,
                std::vector<std::string> more = {}) {
  BinaryRun run;
  run.directory = run.fd = h.directory;
  run.arguments = {"/NP", "/NB", "/BBS=BBS", "--nodes", "--json=" + json};
  run.arguments.insert(run.arguments.end(), kind.arguments.begin(), kind.arguments.end());
  run.arguments.insert(run.arguments.end(), more.begin(), more.end());
  return run;
}

// Every name under the directory but the standard output files.
std::set<std::string> listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (name != "stdout.txt" && name != "stderr.txt") names.insert(name);
  }
  return names;
}

std::vector<std::string> contents(const RunHarness& h) {
  std::vector<std::string> result;
  for (const std::string& name : kOutputs) result.push_back(readWholeFile(h.path(name)));
  return result;
}

// The outputs that differ from `before`, by name.
std::vector<std::string> changedFrom(const RunHarness& h, const std::vector<std::string>& before) {
  std::vector<std::string> changed;
  const std::vector<std::string> now = contents(h);
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    if (now[i] != before[i]) changed.push_back(kOutputs[i]);
  }
  return changed;
}

// An output without the time of the run that it gives: the report's
// fourth line and the JSON document's "produced_at".
std::string withoutTheTime(std::string text) {
  const std::size_t at = text.find(" at ");
  if (at != std::string::npos && at < 400) text.replace(at + 4, 8, "HH:MM:SS");
  const std::string produced = "\"produced_at\": \"";
  const std::size_t from = text.find(produced);
  if (from != std::string::npos) {
    const std::size_t value = from + produced.size();
    text.replace(value, text.find('"', value) - value, "TIME");
  }
  return text;
}

// What a failed run must have said: the failure's code, and on its last
// line that the report of the run before was kept (the report's path as
// the run names it).
void expectFailedWithEarlierReport(const RunHarness& h, int code) {
  const std::string err = h.readFile("stderr.txt");
  EXPECT_NE(err.find("Error Code: " + std::to_string(code) + " occured"), std::string::npos)
      << err;
  ASSERT_FALSE(err.empty());
  const std::size_t lastLine = err.rfind('\n', err.size() - 2) + 1;
  const std::string last = err.substr(lastLine);
  EXPECT_TRUE(last.starts_with("Talmor: the previous report ")) << last;
  EXPECT_TRUE(last.ends_with("/TALMOR.LOG was kept\n")) << last;
}

class OutputsTogetherTest : public testing::TestWithParam<LogKind> {
 protected:
  void SetUp() override {
    const LogKind& kind = GetParam();
    h.writeFile(kind.log, readWholeFile(kFixtures + kind.fixture));
    ASSERT_EQ(::mkdir(h.path("BBS").c_str(), 0755), 0);
  }
  // Gives every output an earlier content of its own; returns them.
  std::vector<std::string> plantEarlier() {
    for (const std::string& name : kOutputs) h.writeFile(name, "earlier " + name + "\r\n");
    return contents(h);
  }
  std::set<std::string> earlierListing() const {
    std::set<std::string> names(kOutputs.begin(), kOutputs.end());
    names.insert({"BBS", GetParam().log, "TALMOR.ERR"});
    return names;
  }
  RunHarness h;
};

// The file-size limit set just above the outputs written before one of
// them (for each output that is larger than all of those): that one cannot
// be written, and none of the outputs written before it is put in place.
TEST_P(OutputsTogetherTest, AWriteThatFailsAtAnyOutputReplacesNone) {
  const LogKind& kind = GetParam();
  ASSERT_EQ(runBinary(runOf(h, kind, "OUT.JSON")), kStatusCompleted) << h.readFile("stderr.txt");
  std::vector<std::uintmax_t> sizes;
  for (const std::string& name : kOutputs) sizes.push_back(std::filesystem::file_size(h.path(name)));
  std::vector<std::string> failedAt;
  for (std::size_t failing = 1; failing < kOutputs.size(); ++failing) {
    const std::uintmax_t before = *std::max_element(sizes.begin(), sizes.begin() + failing);
    if (sizes[failing] <= before) continue;  // no limit fails this one alone
    SCOPED_TRACE(kOutputs[failing]);
    failedAt.push_back(kOutputs[failing]);
    const std::vector<std::string> earlier = plantEarlier();
    std::filesystem::remove(h.path("TALMOR.ERR"));
    BinaryRun run = runOf(h, kind, "OUT.JSON");
    run.fileSizeLimit = before;  // every output before it fits exactly
    EXPECT_EQ(runBinary(run), kStatusFailed);
    expectFailedWithEarlierReport(h, kCodeDiskFull);
    EXPECT_EQ(changedFrom(h, earlier), std::vector<std::string>{});
    std::set<std::string> left = listing(h.directory);
    left.insert("TALMOR.ERR");  // it may be too long for the limit itself
    EXPECT_EQ(left, earlierListing());
  }
  // The screens' own second file is among them: the report and the first
  // screen were written in full before it.
  EXPECT_NE(std::find(failedAt.begin(), failedAt.end(), "BBS/TALMOR.ANS"), failedAt.end());
  EXPECT_NE(std::find(failedAt.begin(), failedAt.end(), "OUT.JSON"), failedAt.end());
}

// The JSON document sent to a device that is always full: the last output
// cannot be written, and the run replaces none of the others, which were
// all written in full; the run after it writes them all as before.
TEST_P(OutputsTogetherTest, AJsonDocumentOnAFullDeviceReplacesNothing) {
  const LogKind& kind = GetParam();
  ASSERT_EQ(runBinary(runOf(h, kind, "OUT.JSON")), kStatusCompleted);
  const std::vector<std::string> whole = contents(h);
  const std::vector<std::string> earlier = plantEarlier();
  EXPECT_EQ(runBinary(runOf(h, kind, "/dev/full")), kStatusFailed);
  expectFailedWithEarlierReport(h, kCodeDiskFull);
  EXPECT_EQ(changedFrom(h, earlier), std::vector<std::string>{});
  EXPECT_EQ(listing(h.directory), earlierListing());
  ASSERT_EQ(runBinary(runOf(h, kind, "OUT.JSON")), kStatusCompleted);
  const std::vector<std::string> again = contents(h);
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    EXPECT_EQ(withoutTheTime(again[i]), withoutTheTime(whole[i])) << kOutputs[i];
  }
}

// An incremental run changes the report in place: a failure at the last
// output puts the report back as the run before left it, with every other
// output, and leaves no state (the next run is a full one).
TEST_P(OutputsTogetherTest, AnIncrementalRunThatFailsAtItsLastOutputPutsTheReportBack) {
  const LogKind& kind = GetParam();
  const std::string log = h.readFile(kind.log);
  // The first half of the log's lines, then all of them.
  std::size_t half = log.find('\n', log.size() / 2) + 1;
  h.writeFile(kind.log, log.substr(0, half));
  ASSERT_EQ(runBinary(runOf(h, kind, "OUT.JSON", {"--incremental"})), kStatusCompleted);
  ASSERT_TRUE(h.fileExists("TALMOR.STA"));
  const std::vector<std::string> first = contents(h);
  h.writeFile(kind.log, log);
  EXPECT_EQ(runBinary(runOf(h, kind, "/dev/full", {"--incremental"})), kStatusFailed);
  expectFailedWithEarlierReport(h, kCodeDiskFull);
  EXPECT_EQ(changedFrom(h, first), std::vector<std::string>{});
  EXPECT_EQ(listing(h.directory), earlierListing());
}

INSTANTIATE_TEST_SUITE_P(Logs, OutputsTogetherTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<LogKind>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace talmor
