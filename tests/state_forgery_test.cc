// Forged states against the binary: a state file changed in one field and
// signed again with a right checksum, as someone who can write the mailer
// directory could leave it. A value out of what the log and the report
// allow makes the next incremental run a full run with a full run's
// outputs; a forgery within every range ends the run as a run ends, with
// no undefined behaviour (the sanitizers' build), bounded memory (the
// plain build, under a limit on its address space) and time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nodes/node_table.h"
#include "app/incremental.h"
#include "app/reading_state.h"
#include "app/run_context.h"
#include "app/state_file.h"
#include "platform/record_coding.h"
#include "support/batch_process.h"
#include "support/fixed_clock.h"
#include "support/mailer_directory.h"
#include "support/saved_node_table.h"
#include "support/scripted_console.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

int run(const MailerDirectory& d, const std::vector<std::string>& arguments) {
  return BatchProcess(d.path, {arguments, d.path}).wait();
}

std::vector<std::string> arguments(const MailerDirectory& d, bool incremental, bool nodes) {
  std::vector<std::string> list;
  if (incremental) list.push_back("--incremental");
  if (nodes) {
    list.push_back("--nodes");
    list.push_back("--json=" + d.file("stats.json"));
  }
  for (const char* flag : {"/NP", "/NB"}) list.push_back(flag);
  list.push_back("/BBS=" + d.path + "/bbs/");
  return list;
}

// Every output of a run, its directory's path taken out: the report
// without its fourth line, the screens, the node summary and the JSON.
std::string outputs(const MailerDirectory& d) {
  std::string text = readWholeFile(d.file("TALMOR.LOG"));
  std::size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = text.find("\r\n", at) + 2;
  const std::size_t end = text.find("\r\n", at);
  if (end != std::string::npos) text.erase(at, end - at);
  for (const char* name : {"bbs/TALMOR.ANS", "bbs/TALMOR.ASC", "bbs/TALMOR.ASL", "TALMOR.NOD"}) {
    text += "|" + readWholeFile(d.file(name));
  }
  // The JSON document without the moment of its run.
  std::string json = readWholeFile(d.file("stats.json"));
  const std::size_t moment = json.find("\"produced_at\"");
  if (moment != std::string::npos) json.erase(moment, json.find('\n', moment) - moment);
  text += "|" + json;
  // The paths as typed and as the program spells them (upper case).
  std::string upper = d.path;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& path : {d.path, upper}) {
    for (std::size_t p = text.find(path); p != std::string::npos; p = text.find(path, p)) {
      text.replace(p, path.size(), "DIR");
    }
  }
  return text;
}

std::string log() {
  const std::string piece =
      readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/incremental/generated.log");
  return piece + piece + piece;
}

// The first run's log: a line end after 60% of the whole.
std::size_t firstCut(const std::string& whole) { return whole.find('\n', whole.size() * 6 / 10) + 1; }

// The records a state was taken from, read back (within no limits) into a
// run of their own, to be changed and saved again.
struct Records {
  TextScreen screen;
  ScriptedConsole console;
  FixedClock clock{"01-05-1996", "12:34:56"};
  std::unique_ptr<Run> run = std::make_unique<Run>(screen, console, clock);
};

struct Forgery {
  const char* name;
  bool nodes;  // both runs keep the node table
  void (*check)(StateCheck& check, std::uint64_t reportSize);
  void (*records)(Run& run, std::uint64_t logOffset);
  // Changes the node table's saved values as they stand (no check of the
  // table's own between); `lines` is the saved line counter.
  void (*nodeFields)(SavedNodeTable& table, std::int64_t lines, std::uint64_t logOffset) = nullptr;
};

// Rewrites the state beside the report of `d` with the forgery applied,
// signed again.
void forge(const MailerDirectory& d, const Forgery& forgery) {
  const std::string state = d.file("TALMOR.STA");
  const std::string bytes = readWholeFile(state);
  StateCheck check;
  std::string_view reading;
  ASSERT_TRUE(StateFile::decode(bytes, "2.11", check, reading));
  Records records;
  talmor::Run& r = *records.run;
  if (forgery.nodes) r.keepNodeTable();
  RecordReader in(reading);
  ASSERT_TRUE(ReadingState::restore(in, r.reading, ReadingLimits{UINT64_MAX}));
  if (forgery.records != nullptr) forgery.records(r, check.logOffset);
  std::string forged;
  RecordWriter out(forged);
  if (forgery.nodeFields == nullptr) {
    ReadingState::save(r.reading, out);
  } else {
    // The state without its table (its last byte the flag that there is
    // none), then the table as changed.
    SavedNodeTable table = SavedNodeTable::of(r.nodeTable);
    forgery.nodeFields(table, r.reader.lineCounter(), check.logOffset);
    r.nodes = nullptr;
    ReadingState::save(r.reading, out);
    r.nodes = &r.nodeTable;
    forged.back() = 1;
    table.write(out);
  }
  if (forgery.check != nullptr) {
    forgery.check(check, std::filesystem::file_size(d.file("TALMOR.LOG")));
  }
  writeWholeFile(state, StateFile::encode(check, forged));
}

// A session of a node of its own, with these figures.
void addNodeSession(Run& r, double online, double cost) {
  r.nodeTable.beginSession(CallSide::Incoming, "Mon 01 Jan 96,", "9:00:00");
  r.nodeTable.identify("9:9/9", "Forged");
  r.nodeTable.addOnline(online);
  r.nodeTable.addCost(cost);
  r.nodeTable.endSession(false);
}

// Every row one outgoing session but the first, which has the rest of the
// lines read as incoming sessions, all failed; bytes and times far up.
void nodeTableAtTheLimits(SavedNodeTable& table, std::int64_t lines, std::uint64_t) {
  std::vector<NodeRow*> rows;
  for (auto& [address, row] : table.rows) rows.push_back(&row);
  if (table.unknownUsed) rows.push_back(&table.unknown);
  const std::int64_t rest = lines - std::int64_t(rows.size()) + 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    NodeRow& row = *rows[i];
    row.sessionsIn = i == 0 ? rest : 0;
    row.sessionsOut = i == 0 ? 0 : 1;
    row.failed = i == 0 ? row.sessionsIn : 1;
    row.bytesSent = i == 0 ? 4611686018427387904 : 0;
    row.filesSent = i == 0 ? rest : 1;
    row.onlineSeconds = 1e300;
    row.cost = -1e300;
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Values no run over the log leaves: each is no state.
const Forgery kOutOfRange[] = {
    {"header line far past the report", false,
     [](StateCheck& c, std::uint64_t) { c.producedLineAt = std::uint64_t{1} << 40; }, nullptr},
    {"header line over the header", false,
     [](StateCheck& c, std::uint64_t) { c.producedLineAt = 0; }, nullptr},
    {"header line past the resume point", false,
     [](StateCheck& c, std::uint64_t) { c.producedLineAt = c.reportLength - 10; }, nullptr},
    {"report length before the header", false,
     [](StateCheck& c, std::uint64_t) { c.reportLength = 100; }, nullptr},
    {"report length past the report", false,
     [](StateCheck& c, std::uint64_t size) { c.reportLength = size + 1; }, nullptr},
    {"resume point past the log", false,
     [](StateCheck& c, std::uint64_t) { c.logOffset = std::uint64_t{1} << 40; }, nullptr},
    {"line counter past the resume point", false, nullptr,
     [](Run& r, std::uint64_t offset) {
       r.reader.resume(static_cast<std::int32_t>(offset + 2), false);
     }},
    {"current line longer than the log read", false, nullptr,
     [](Run& r, std::uint64_t offset) { r.reader.line().assign(std::string(offset + 1, 'x')); }},
    {"text in an unused password slot", false, nullptr,
     [](Run& r, std::uint64_t) {
       r.state.identity.unexpectedPasswords[RemoteIdentity::kMaxUnexpected] = "secret";
     }},
    {"password longer than the log read", false, nullptr,
     [](Run& r, std::uint64_t offset) {
       r.state.identity.unexpectedCount = 1;
       r.state.identity.unexpectedPasswords[1] = std::string(offset + 1, 'p');
     }},
    {"text in an AKA slot past the list's end", false, nullptr,
     [](Run& r, std::uint64_t) {
       r.state.identity.akaEnd = 2;
       r.state.identity.akaList[3] = "1:2/3";
     }},
    {"next AKA slot between the slots", false, nullptr,
     [](Run& r, std::uint64_t) { r.state.identity.nextAkaSlot = 5; }},
    {"address search past the last word", false, nullptr,
     [](Run& r, std::uint64_t) { r.state.identity.addressSearchIndex = 32; }},
    {"date longer than the log read", false, nullptr,
     [](Run& r, std::uint64_t offset) { r.state.logClock.currentDate = std::string(offset + 4, 'd'); }},
    {"time stamp longer than the log read", false, nullptr,
     [](Run& r, std::uint64_t offset) { r.state.logClock.lastTimeStamp = std::string(offset + 1, '1'); }},
    {"connection text longer than the log read", false, nullptr,
     [](Run& r, std::uint64_t offset) { r.state.connectText = std::string(offset + 4, 'c'); }},
    {"count past the lines read", false, nullptr,
     [](Run& r, std::uint64_t) {
       r.state.stats.rejects = static_cast<float>(r.reader.lineCounter()) + 1;
     }},
    {"count not whole", false, nullptr, [](Run& r, std::uint64_t) { r.state.stats.txTics = 0.5f; }},
    {"poll count past the lines read", false, nullptr,
     [](Run& r, std::uint64_t) { r.state.stats.pollsIn[3] = 1e30f; }},
    {"cost not a number", false, nullptr,
     [](Run& r, std::uint64_t) { r.state.stats.costTotal = std::numeric_limits<float>::quiet_NaN(); }},
    {"byte totals that overflow summed", false, nullptr,
     [](Run& r, std::uint64_t) {
       r.state.stats.bytesSent[1] = INT64_MAX;
       r.state.stats.bytesSent[2] = 1;
     }},
    {"node row with 2^63-1 sessions", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t, std::uint64_t) {
       t.rows[0].second.sessionsIn = INT64_MAX;
     }},
    {"node rows with more sessions than lines", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t lines, std::uint64_t) {
       t.rows[0].second.sessionsOut = lines;
       t.rows[1].second.sessionsOut = 1;
     }},
    {"node row with more failures than sessions", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t, std::uint64_t) {
       NodeRow& row = t.rows[0].second;
       row.failed = row.sessionsIn + row.sessionsOut + 1;
     }},
    {"node row with a negative file count", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t, std::uint64_t) { t.rows[0].second.filesSent = -1; }},
    {"node row bytes that overflow summed", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t, std::uint64_t) {
       t.rows[0].second.bytesSent = INT64_MAX;
       t.rows[1].second.bytesSent = INT64_MAX;
     }},
    {"node rows past the lines read", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t lines, std::uint64_t) {
       t.rowCount = static_cast<std::uint64_t>(lines) + 1;
     }},
    {"node date past the dates", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t, std::uint64_t) { t.rows[0].second.lastDate = 4000000000; }},
    {"node on-line time not a number", true, nullptr,
     [](Run& r, std::uint64_t) { addNodeSession(r, kNaN, 0); }},
    {"node cost infinite", true, nullptr,
     [](Run& r, std::uint64_t) { addNodeSession(r, 0, kInfinity); }},
    {"node figures infinite summed", true, nullptr,
     [](Run& r, std::uint64_t) {
       addNodeSession(r, std::numeric_limits<double>::max(), 0);
       r.nodeTable.beginSession(CallSide::Outgoing, "Mon 01 Jan 96,", "9:00:00");
       r.nodeTable.identify("9:9/8", "Forged too");
       r.nodeTable.addOnline(std::numeric_limits<double>::max());
       r.nodeTable.endSession(false);
     }},
    {"node address longer than the log read", true, nullptr, nullptr,
     [](SavedNodeTable& t, std::int64_t, std::uint64_t offset) {
       t.rows[0].first = std::string(offset + 1, 'a');
     }},
};

class OutOfRangeForgery : public testing::TestWithParam<Forgery> {};

TEST_P(OutOfRangeForgery, GivesAFullRun) {
  const Forgery& forgery = GetParam();
  const std::string whole = log();
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), whole);
  ASSERT_EQ(run(full, arguments(full, false, forgery.nodes)), 0);

  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), whole.substr(0, firstCut(whole)));
  ASSERT_EQ(run(d, arguments(d, true, forgery.nodes)), 0);
  forge(d, forgery);
  if (HasFatalFailure()) return;
  writeWholeFile(d.file("FD.LOG"), whole);
  struct stat before;
  ASSERT_EQ(::stat(d.file("TALMOR.LOG").c_str(), &before), 0);
  EXPECT_EQ(run(d, arguments(d, true, forgery.nodes)), 0);
  struct stat after;
  ASSERT_EQ(::stat(d.file("TALMOR.LOG").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the report was changed in place";
  EXPECT_TRUE(outputs(d) == outputs(full));
  EXPECT_LT(std::filesystem::file_size(d.file("TALMOR.LOG")), std::uint64_t{10} << 20);
  const std::string err = readWholeFile(d.file("stderr.txt"));
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  // The run left a state of its own, which the next run goes on from.
  EXPECT_TRUE(std::filesystem::exists(d.file("TALMOR.STA")));
}

std::string caseName(const testing::TestParamInfo<Forgery>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != 0; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fields, OutOfRangeForgery, testing::ValuesIn(kOutOfRange), caseName);

// Forgeries that stay within every range: a state that cannot be told from
// a real one. The run ends as a run ends (completed, or a failure such as
// an overflow of a figure), in a bounded time, and its report is no
// larger than the forged texts and the log can make it.
const Forgery kInRange[] = {
    {"screen of random cells", false, nullptr,
     [](Run& r, std::uint64_t) {
       std::mt19937 random(7);
       for (int row = 1; row <= TextScreen::kRows; ++row) {
         for (int column = 1; column <= TextScreen::kColumns; ++column) {
           r.screen.setCell(row, column, static_cast<std::uint8_t>(random()),
                            static_cast<std::uint8_t>(random()));
         }
       }
       r.screen.locate(TextScreen::kRows, TextScreen::kColumns);
     }},
    {"every count at the lines read", false, nullptr,
     [](Run& r, std::uint64_t) {
       const float most = static_cast<float>(r.reader.lineCounter());
       Statistics& s = r.state.stats;
       for (float* value : {&s.successfulConnects, &s.rejects, &s.failedCalls, &s.pollerErrors,
                            &s.otherErrors, &s.txBundles, &s.rxOtherFiles}) {
         *value = -most;
       }
       s.pollsIn.fill(most);
       s.callers.fill(most);
       s.bytesSent.fill(INT64_MAX / 15);
       s.costTotal = std::numeric_limits<float>::max();
       s.secondsSent.fill(std::numeric_limits<float>::max());
     }},
    {"every slot filled to the log read", false, nullptr,
     [](Run& r, std::uint64_t offset) {
       RemoteIdentity& identity = r.state.identity;
       identity.unexpectedCount = RemoteIdentity::kMaxUnexpected;
       for (int i = 1; i <= RemoteIdentity::kMaxUnexpected; ++i) {
         identity.unexpectedPasswords[i] = std::string(offset / 60, static_cast<char>('A' + i % 26));
       }
       identity.akaEnd = RemoteIdentity::kMaxAka;
       for (std::string& aka : identity.akaList) aka = std::string(offset / 60, '1');
       identity.identified = false;
       r.state.connectText = std::string(offset, 'c');
       r.reader.line().assign(std::string(offset, ' '));
       r.state.logClock.lastTimeStamp = std::string(offset, '9');
     }},
    {"node table at the limits", true, nullptr, nullptr, nodeTableAtTheLimits},
};

// Whether a JSON text has a value spelt nan or inf (any case, maybe with a
// sign), which is no JSON number.
bool holdsBareNonNumber(const std::string& json) {
  for (std::size_t at = 0; at + 3 <= json.size(); ++at) {
    std::string word = json.substr(at, 3);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word != "nan" && word != "inf") continue;
    std::size_t before = at;
    while (before > 0 && (json[before - 1] == ' ' || json[before - 1] == '-')) --before;
    if (before > 0 && (json[before - 1] == ':' || json[before - 1] == ',' || json[before - 1] == '[')) {
      return true;
    }
  }
  return false;
}

class InRangeForgery : public testing::TestWithParam<Forgery> {};

// The run of the binary, in a child under a limit on its address space
// where the sanitizers leave room for one.
int boundedRun(const MailerDirectory& d, const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
  return run(d, args);
#else
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{rlim_t{400} << 20, rlim_t{400} << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    ::_exit(BatchProcess(d.path, {args, d.path}).wait(120000) & 0xFF);
  }
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw)) return -1;
  return WEXITSTATUS(raw);
#endif
}

TEST_P(InRangeForgery, EndsAsARunEnds) {
  const Forgery& forgery = GetParam();
  const std::string whole = log();
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), whole.substr(0, firstCut(whole)));
  ASSERT_EQ(run(d, arguments(d, true, forgery.nodes)), 0);
  forge(d, forgery);
  if (HasFatalFailure()) return;
  writeWholeFile(d.file("FD.LOG"), whole);
  struct stat before;
  ASSERT_EQ(::stat(d.file("TALMOR.LOG").c_str(), &before), 0);
  const int status = boundedRun(d, arguments(d, true, forgery.nodes));
  struct stat after;
  ASSERT_EQ(::stat(d.file("TALMOR.LOG").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the forgery was not taken for a state";
  EXPECT_TRUE(status == 0 || status == 1) << status;
  const std::string err = readWholeFile(d.file("stderr.txt"));
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_LT(std::filesystem::file_size(d.file("TALMOR.LOG")), std::uint64_t{64} << 20);
  // No figure in the JSON that is not a number.
  const std::string json = readWholeFile(d.file("stats.json"));
  EXPECT_FALSE(holdsBareNonNumber(json)) << json.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Fields, InRangeForgery, testing::ValuesIn(kInRange), caseName);

// A state file larger than a state taken at the log's end could be is not
// read: the run is a full run, in the memory of one.
TEST(StateForgery, AStateLargerThanTheLogAllowsIsNotRead) {
  const std::string whole = log();
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), whole);
  ASSERT_EQ(run(full, arguments(full, false, false)), 0);
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), whole.substr(0, firstCut(whole)));
  ASSERT_EQ(run(d, arguments(d, true, false)), 0);
  // The room in the connection text: a state one byte past the bound.
  const std::uint64_t bound = StateFile::maxSizeFor(whole.size());
  const std::uint64_t size = std::filesystem::file_size(d.file("TALMOR.STA"));
  ASSERT_LT(size, bound);
  static std::uint64_t extra;
  extra = bound - size + 1;
  forge(d, {"long text", false, nullptr,
            [](talmor::Run& r, std::uint64_t) { r.state.connectText.append(extra, 'c'); }});
  ASSERT_EQ(std::filesystem::file_size(d.file("TALMOR.STA")), bound + 1);
  writeWholeFile(d.file("FD.LOG"), whole);
  EXPECT_EQ(boundedRun(d, arguments(d, true, false)), 0);
  EXPECT_TRUE(outputs(d) == outputs(full));
}

}  // namespace
}  // namespace talmor
