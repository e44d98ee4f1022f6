#include "app/reading_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "app/incremental.h"
#include "platform/record_coding.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/calls/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string saved(Run& run) {
  std::string bytes;
  RecordWriter out(bytes);
  ReadingState::save(run.reading, out);
  return bytes;
}

// A whole run leaves every record filled in (screen, statistics, AKAs,
// unexpected passwords, dates); its state, put into the records of a run
// that never read a line, comes back the same, cell for cell.
TEST(ReadingState, RoundTripOfFinishedRuns) {
  for (const char* name : {"incoming_mail_session.log", "password_errors.log",
                           "log_ends_mid_call.log", "outgoing_to.log"}) {
    RunHarness full;
    full.execute(fixture(name), "/NP /NB");
    const std::string bytes = saved(full.run);
    const ReadingLimits limits{fixture(name).size()};

    RunHarness fresh;
    RecordReader in(bytes);
    ASSERT_TRUE(ReadingState::restore(in, fresh.run.reading, limits)) << name;
    EXPECT_TRUE(in.atEnd()) << name;
    EXPECT_EQ(saved(fresh.run), bytes) << name;
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(fresh.rowText(row), full.rowText(row)) << name << " row " << row;
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(fresh.screen.attrAt(row, column), full.screen.attrAt(row, column));
      }
    }
    EXPECT_EQ(fresh.screen.row(), full.screen.row());
    EXPECT_EQ(fresh.screen.column(), full.screen.column());
    EXPECT_EQ(fresh.screen.attribute(), full.screen.attribute());
    EXPECT_EQ(fresh.run.reader.lineCounter(), full.run.reader.lineCounter());
    EXPECT_EQ(fresh.run.view.liveLines().current(), full.run.view.liveLines().current());
    EXPECT_EQ(fresh.run.view.liveLines().older(), full.run.view.liveLines().older());
    EXPECT_EQ(fresh.run.state.logClock.currentDate, full.run.state.logClock.currentDate);
    EXPECT_EQ(fresh.run.state.logClock.lastTimeDate, full.run.state.logClock.lastTimeDate);
    EXPECT_EQ(fresh.run.state.logClock.firstTimeDate, full.run.state.logClock.firstTimeDate);
    EXPECT_EQ(fresh.run.state.identity.akaList, full.run.state.identity.akaList);
    EXPECT_EQ(fresh.run.state.stats.costTotal, full.run.state.stats.costTotal);
    EXPECT_EQ(fresh.run.state.stats.bytesReceived, full.run.state.stats.bytesReceived);
  }
}

// The bytes of a state cut anywhere, or with a value out of its range, are
// no state: restore says so and changes no record.
TEST(ReadingState, DamagedStateChangesNothing) {
  RunHarness full;
  full.execute(fixture("incoming_mail_session.log"), "/NP /NB");
  const std::string bytes = saved(full.run);
  const ReadingLimits limits{fixture("incoming_mail_session.log").size()};

  RunHarness fresh;
  fresh.run.options.beepFlag = 0;
  const std::string before = saved(fresh.run);
  for (std::size_t size = 0; size < bytes.size(); size += (size < 4100 ? 397 : 1)) {
    RecordReader in(std::string_view(bytes).substr(0, size));
    ASSERT_FALSE(ReadingState::restore(in, fresh.run.reading, limits)) << size;
  }
  // The screen row saved right after the cells: 26 is out of range.
  std::string badRow = bytes;
  badRow[2 * 2000] = 26;
  RecordReader in(badRow);
  EXPECT_FALSE(ReadingState::restore(in, fresh.run.reading, limits));
  EXPECT_EQ(saved(fresh.run), before);
}

// Values that no reading leaves, in a state whose bytes are otherwise
// whole: the next AKA slot past what the list can reach (the next AKA line
// would add to it beyond the int range), and figures that are not finite
// (the next addition would end the run with an overflow). They make no
// state.
TEST(ReadingState, ValuesNoReadingLeavesAreNoState) {
  const struct {
    const char* what;
    void (*spoil)(talmor::Run&);
  } cases[] = {
      {"AKA slot", [](talmor::Run& run) { run.state.identity.nextAkaSlot = INT32_MAX; }},
      {"AKA slot past the list", [](talmor::Run& run) { run.state.identity.nextAkaSlot = 56; }},
      {"cost NaN", [](talmor::Run& run) { run.state.stats.costTotal = std::numeric_limits<float>::quiet_NaN(); }},
      {"caller infinite", [](talmor::Run& run) { run.state.stats.callers[3] = std::numeric_limits<float>::infinity(); }},
      {"seconds infinite", [](talmor::Run& run) { run.state.stats.secondsSent[2] = -std::numeric_limits<float>::infinity(); }},
  };
  const ReadingLimits limits{fixture("incoming_mail_session.log").size()};
  for (const auto& c : cases) {
    RunHarness full;
    full.execute(fixture("incoming_mail_session.log"), "/NP /NB");
    c.spoil(full.run);
    const std::string bytes = saved(full.run);
    RunHarness fresh;
    RecordReader in(bytes);
    EXPECT_FALSE(ReadingState::restore(in, fresh.run.reading, limits)) << c.what;
  }
  // The highest slot a reading leaves is still a state.
  RunHarness full;
  full.execute(fixture("incoming_mail_session.log"), "/NP /NB");
  full.run.state.identity.nextAkaSlot = RemoteIdentity::kMaxAka + 2;
  const std::string bytes = saved(full.run);
  RunHarness fresh;
  RecordReader in(bytes);
  EXPECT_TRUE(ReadingState::restore(in, fresh.run.reading, limits));
}

}  // namespace
}  // namespace talmor
