// Whole runs over binkd's log (--binkd): the fixture of every session-line
// form read as the program reads it, its report, its node summary and the
// years of its lines; the hint that a run over the other log gives for a
// binkd log.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/binkd_run.h"
#include "failure/run_end.h"
#include "support/binary_run.h"
#include "support/modified_time.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// The path ends in a slash, so a bare file name is appended to it directly, as in kFixtures +
// "forms.log".
const std::string kFixtures = std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/";

// The report's lines (without CR LF).
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    // Text after the last CR LF is dropped: "a\r\nb" gives only "a". So lines.back() in the tests
    // is the last line that was properly ended, and two CR LF in a row give an empty string.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Lines are compared whole, leading blanks and all. "+ 00:02:01  Outgoing: 2:9/9@fidonet" would
// not be found if the report added an AKA count after the address.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// A directory with a copy of forms.log as binkd.log, and the means to run the program in it. Tests
// make a new one for each independent case, because reports, FIFOs and stderr.txt stay in it from
// one run to the next. A test that calls run() twice relies on just that.
struct BinkdDirectory {
  BinkdDirectory() {
    writeWholeFile(h.path("binkd.log"), readWholeFile(kFixtures + "forms.log"));
    // binkd's lines carry no year, so the year of the last line is taken from the file's
    // modification time. With 2 Jan 2027 the January lines fall in 2027 and the December lines
    // before them in 2026. This must come after the write, which sets the time anew.
    setModified(h.path("binkd.log"), 2027, 1, 2);
  }
  // Waits for the program to end and returns its exit status; the output is then read through
  // file(). The FD directory is a path that should not exist, so a run that needed it could not
  // pass unnoticed. A test that must act while the program runs has to use startBinary() instead.
  int run(std::vector<std::string> arguments) {
    BinaryRun binary;
    binary.directory = h.directory;
    binary.fd = "/nonexistent";
    binary.arguments = std::move(arguments);
    return runBinary(binary);
  }
  std::string file(const std::string& name) { return h.readFile(name); }
  RunHarness h;
};

TEST(BinkdRun, TheReportHasABlockForEachSessionInTheOrderTheyEnded) {
  BinkdDirectory d;
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "/NP"}), kStatusCompleted)
      << d.file("stderr.txt");
  // Beside the log, FD not used.
  const std::vector<std::string> lines = linesOf(d.file("TALMOR.LOG"));
  // The mark tells the outcome: "+" for a session that ended OK, "!" for a failed session or call,
  // and "?" further down for an unfinished one. The time is the start but the order is that of the
  // ends: 10:00:00 plus 0:05 ends at 10:00:05, before 10:00:02 plus 0:04. A date line comes before
  // the first block of a new day.
  const std::vector<std::string> expected = {
      "----------  Thu 31 Dec 2026",
      "",
      "+ 10:00:00  Incoming: Example BBS, 2:5020/52@fidonet (and 1 more AKA)",
      "                     AKAs:   2:5020/53@fidonet",
      "                     SysOp:  Jane Sysop, Town, Country",
      "                     Host:   bbs.example.org [192.0.2.7], MD5",
      "                     Mailer: binkd/1.1a-115/Linux binkp/1.1",
      "                     File:   Rcvd 0df9b0c6.pkt, 1644b at 1644 cps",
      "                     File:   Sent 00000001.pkt, 100b at 100 cps",
      "                     Trans:  Sent 1/100b, Rcvd 1/1644b in 0:05, OK",
      "",
      "! 10:00:02  Outgoing: Other Node, 1:2/3@fidonet",
      "                     Host:   node.example.net:24554 [198.51.100.4], unsecure",
      "                     File:   Sent 01f40034.su0, 56789b at 28395 cps",
      "                     Trans:  Sent 1/56789b, Rcvd 0/0b in 0:04, FAILED: recv: connection "
      "closed by foreign host",
      "",
      "! 23:59:59  Call to 2:1/1@fidonet failed: {110} Connection timed out",
      "",
      "----------  Fri 01 Jan 2027",
      "",
      "! 00:00:10  Incoming: 3:4/5@fidonet",
      "                     Host:   192.0.2.9, unsecure",
      "                     Trans:  Sent 0/0b, Rcvd 0/0b in 0:01, FAILED: `PWD': incorrect password",
      "",
  };
  // The five header lines are skipped. The size must be asserted first, since the iterators below
  // would otherwise run past the end of a short report.
  ASSERT_GE(lines.size(), 5 + expected.size());
  // Compared as one unbroken run, so the order of the blocks and the empty lines between them
  // count too. The contains() checks below only prove that a line stands somewhere in the report.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 5 + expected.size()),
            expected);
  // The other forms and endings.
  for (const std::string& line : {
           std::string("                     File:   Skip 0000aaaa.tic, remote already has it"),
           std::string("+ 00:02:01  Outgoing: 2:9/9@fidonet"),
           std::string("                     Host:   old.example [203.0.113.5], unsecure"),
           std::string("+ 00:03:00  Incoming: 2:9/8@fidonet"),
           std::string("? 00:04:00  Incoming: 2:5020/52@fidonet"),
           // Up to its own last line, not to the start of the ID's next.
           std::string("                     Trans:  Sent 0/0b, Rcvd 1/10b in 0:00, unfinished"),
           std::string("? 00:06:00  Outgoing: 2:1/1@fidonet"),
           std::string("                     Trans:  Sent 1/500b, Rcvd 0/0b in 0:01, unfinished"),
       }) {
    EXPECT_TRUE(contains(lines, line)) << line;
  }
  // A "done" line of no session is none.
  EXPECT_FALSE(contains(lines, "! 00:06:00  Incoming: (no address)"));
  EXPECT_TRUE(d.h.fileExists("TALMOR.LOG"));
  // The node summary is written on request only, and this run had no --nodes.
  EXPECT_FALSE(d.h.fileExists("TALMOR.NOD"));
}

TEST(BinkdRun, TheNodeSummaryHasTheColumnsOfTheOtherLog) {
  BinkdDirectory d;
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "--nodes", "/NP"}),
            kStatusCompleted)
      << d.file("stderr.txt");
  const std::vector<std::string> lines = linesOf(d.file("TALMOR.NOD"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "    In    Out  Failed    Sent kB  Files    Rcvd kB  Files   On-line       Cost");
  // The node that moved the most first, its last session with its year.
  EXPECT_EQ(lines[3].substr(0, 18), "1:2/3@fidonet     ");
  // The address is padded to 18 characters, here 13 and five blanks, so the name begins at offset
  // 18.
  EXPECT_EQ(lines[3].substr(18, 10), "Other Node");
  EXPECT_NE(lines[3].find("Thu 31 Dec 2026 10:00:02"), std::string::npos) << lines[3];
  // A failed session counts under Out as well as under Failed. The kB are units of 1024 bytes,
  // rounded to the nearest: 56789 / 1024 is 55.46 and gives 55.
  EXPECT_EQ(lines[4], "     0      1       1         55      1          0      0      0:04       0.00");
  // Seven sessions with "done" (a "done" line of no session is none);
  // failed: two sessions and a call. Seven addresses.
  EXPECT_EQ(lines[lines.size() - 2], "Total             7 nodes");
  // The total is rounded from the sum of the bytes, not added up from rounded rows: 100 + 56789 =
  // 56889 bytes are 55.56 kB and give 56, and 1644 + 2000 = 3644 received give 4. The call that
  // never connected is in Failed but in neither In nor Out, so 5 + 2 are the seven sessions.
  EXPECT_EQ(lines.back(), "     5      2       3         56      2          4      2      0:17       0.00");
}

TEST(BinkdRun, TheYearGivenIsTheLastLinesYear) {
  BinkdDirectory d;
  // The option wins over the file's modification time in 2027. The log ends in January, so 2030
  // belongs to its last lines, and the December lines before the turn of the year get 2029.
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "--year=2030", "/NP"}),
            kStatusCompleted);
  const std::vector<std::string> lines = linesOf(d.file("TALMOR.LOG"));
  EXPECT_TRUE(contains(lines, "----------  Mon 31 Dec 2029"));
  EXPECT_TRUE(contains(lines, "----------  Tue 01 Jan 2030"));
}

// A stop from outside (SIGTERM, SIGHUP) keeps the report of the run before,
// as a failure does, and says so; the log is a FIFO that the run waits on.
TEST(BinkdRun, AStopFromOutsideKeepsTheReportOfTheRunBefore) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    BinkdDirectory d;
    // A complete run first, to have a report that the stopped run could spoil. Both runs name the
    // same /OUT file.
    ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "/OUT=R.LOG", "/NP"}),
              kStatusCompleted);
    const std::string before = d.file("R.LOG");
    ASSERT_EQ(::mkfifo(d.h.path("fifo.log").c_str(), 0600), 0);
    // Set up by hand because BinkdDirectory::run() returns only after the program has ended, while
    // this test has to write and send a signal in between.
    BinaryRun binary;
    binary.directory = d.h.directory;
    binary.fd = "/nonexistent";
    binary.arguments = {"--binkd", "/LOG=" + d.h.path("fifo.log"), "/OUT=R.LOG", "/NP"};
    const pid_t pid = startBinary(binary);
    // Opening a FIFO for writing blocks until a reader has opened it, so from here on the program
    // is known to have started and reached its log.
    const int log = ::open(d.h.path("fifo.log").c_str(), O_WRONLY);
    ASSERT_GE(log, 0);
    const std::string lines = readWholeFile(kFixtures + "forms.log").substr(0, 400);
    // Only a first part of the log is written, and the descriptor stays open until the program has
    // been waited for. Closing it earlier would give the run an end of file, and it could complete
    // normally instead of being stopped. The pause that follows gives it time to read these bytes
    // and wait for more.
    ASSERT_EQ(::write(log, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::usleep(300000);
    ::kill(pid, signal);
    EXPECT_EQ(waitBinary(pid), kStatusAborted);
    ::close(log);
    EXPECT_EQ(d.file("R.LOG"), before);
    const std::string err = d.file("stderr.txt");
    // Either message is accepted, because it depends on timing how far the run had come when the
    // signal arrived. The comparison above holds for both: R.LOG is unchanged byte for byte.
    EXPECT_TRUE(err.find("; the previous report " + d.h.path("R.LOG") + " was kept") !=
                    std::string::npos ||
                err.find(" before the log was read; no report was written") != std::string::npos)
        << err;
  }
}

TEST(BinkdRun, AYearThatIsNoneIsRejected) {
  // Too few digits, a character that is no digit, and no value at all.
  for (const char* year : {"--year=30", "--year=20x6", "--year="}) {
    BinkdDirectory d;
    EXPECT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), year, "/NP"}), kStatusRejected)
        << year;
    EXPECT_NE(d.file("stderr.txt").find("--year="), std::string::npos) << year;
    // The rejection comes before any output, so not even an empty report may be left behind.
    EXPECT_FALSE(d.h.fileExists("TALMOR.LOG")) << year;
  }
}

TEST(BinkdRun, ARunOverTheOtherLogHintsAtBinkd) {
  // A binkd log read as the other log: the outputs as for any log it does
  // not understand, and the hint.
  BinkdDirectory d;
  std::filesystem::copy_file(d.h.path("binkd.log"), d.h.path("FD.LOG"));
  BinaryRun binary;
  // Here the FD directory is the run's own, so that FD.LOG is found there; without --binkd the
  // program reads that log.
  binary.directory = binary.fd = d.h.directory;
  binary.arguments = {"/NP"};
  ASSERT_EQ(runBinary(binary), kStatusCompleted);
  // The whole of stderr is compared, so the hint must be the only thing written there. The run
  // still counts as completed.
  EXPECT_EQ(d.file("stderr.txt"), std::string(BinkdRun::kHint) + "\n");
  // Not for a log of the other kind, nor for an empty one.
  for (const std::string& log :
       {readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/nodes/FD.LOG"),
        std::string()}) {
    writeWholeFile(d.h.path("FD.LOG"), log);
    ASSERT_EQ(runBinary(binary), kStatusCompleted);
    EXPECT_EQ(d.file("stderr.txt"), "");
  }
}

TEST(BinkdRun, LooksLikeBinkdOnlyForItsFrame) {
  RunHarness h;
  // One binkd line is enough, even after a line of garbage and with CR LF. The same kind of line
  // without its line end is not accepted, since it may have been cut.
  const struct {
    std::string text;
    bool binkd;
  } cases[] = {
      {"\n  25 Dec 11:35:59 [28539] BEGIN, binkd/1.1a-115/Linux\n", true},
      {"garbage\r\n+ 25 Dec 11:41:06 [1271] addr: 2:1/2@fidonet\r\n", true},
      {"----------  Mon 01 Jan 96, FD 2.20.mL\r\n+  0:09:31  Begin, FrontDoor\r\n", false},
      {"+ 25 Dec 11:41:06 [1271] cut before its end", false},
      {"", false},
  };
  for (const auto& c : cases) {
    h.writeFile("x.log", c.text);
    EXPECT_EQ(BinkdRun::looksLikeBinkd(h.path("x.log")), c.binkd) << c.text;
  }
  // A file that cannot be opened gives false, like an empty one, and no exception.
  EXPECT_FALSE(BinkdRun::looksLikeBinkd(h.path("missing.log")));
}

}  // namespace
}  // namespace talmor

namespace talmor {
namespace {

// A log binkd wrote (node 2:1/1 answering on 127.0.0.1: a wrong password,
// a poll without one, a session cut off in the middle and one dropped as
// busy meanwhile), shortened by its handshake details.
TEST(BinkdRun, ALogBinkdWroteGivesTheTotalsOfItsDoneLines) {
  BinkdDirectory d;
  writeWholeFile(d.h.path("binkd.log"), readWholeFile(kFixtures + "loopback.log"));
  // The constructor's log has just been replaced, which also reset its modification time, so the
  // year must be fixed again: 25 Dec 2026.
  setModified(d.h.path("binkd.log"), 2026, 12, 25);
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "--nodes", "/NP"}), kStatusCompleted);
  const std::vector<std::string> lines = linesOf(d.file("TALMOR.LOG"));
  // The order is that of the ends. The session dropped as busy comes before the one of 0:10,
  // during which it came and went.
  const std::vector<std::string> trans = {
      "                     Trans:  Sent 0/0b, Rcvd 0/0b in 0:00, FAILED: "
      "`CRAM-MD5-18a4a700f3508ca38c7805339f94214f': incorrect password",
      "                     Trans:  Sent 0/0b, Rcvd 1/3000b in 0:00, OK",
      "                     Trans:  Sent 0/0b, Rcvd 0/0b in 0:00, FAILED: Secure AKA 2:1/2@fidonet "
      "busy, drop the session",
      "                     Trans:  Sent 0/0b, Rcvd 0/0b in 0:10, FAILED: recv: connection closed by "
      "foreign host",
  };
  std::vector<std::string> got;
  for (const std::string& line : lines) {
    // rfind with position 0 looks only at the start of the line, so this is a prefix test.
    if (line.rfind("                     Trans:", 0) == 0) got.push_back(line);
  }
  EXPECT_EQ(got, trans);
  const std::vector<std::string> nod = linesOf(d.file("TALMOR.NOD"));
  ASSERT_FALSE(nod.empty());
  // Four sessions, three failed, d's 3000 bytes.
  EXPECT_EQ(nod.back(), "     4      0       3          0      0          3      1      0:10       0.00");
}

}  // namespace
}  // namespace talmor

#include <functional>
#include <nlohmann/json.hpp>

#include "support/json_schema.h"

namespace talmor {
namespace {

TEST(BinkdRun, TheJsonDocumentSaysItIsBinkdsWithTheScreensFigures) {
  BinkdDirectory d;
  const std::string path = d.h.path("stats.json");
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "--json=" + path, "/NP"}),
            kStatusCompleted);
  const std::string text = readWholeFile(path);
  EXPECT_TRUE(matchesSchema(text));
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["mailer"], "binkd");
  EXPECT_EQ(doc["format_version"], 3);
  // The first and last dates are those of the log's lines, not of its sessions: 30 Dec has no
  // entry in "days" below, which begins with 31 Dec. The text forms keep the log's own style,
  // without a year.
  EXPECT_EQ(doc["first_date"], "2026-12-30T23:59:00");
  EXPECT_EQ(doc["first_date_text"], "30 Dec 23:59:00");
  EXPECT_EQ(doc["last_date"], "2027-01-01T00:06:01");
  EXPECT_EQ(doc["last_date_text"], "01 Jan 00:06:01");
  const nlohmann::json& s = doc["statistics"];
  // The four counts of ended sessions, 4 + 1 + 1 + 1, make the seven of the node summary.
  // Unfinished sessions and calls that never connected are counted apart from them.
  EXPECT_EQ(s["sessions_in_ok"], 4);
  EXPECT_EQ(s["sessions_in_failed"], 1);
  EXPECT_EQ(s["sessions_out_ok"], 1);
  EXPECT_EQ(s["sessions_out_failed"], 1);
  EXPECT_EQ(s["sessions_unfinished"], 2);
  EXPECT_EQ(s["calls_not_connected"], 1);
  // Bytes of unfinished sessions are left out: the report shows one with 500 bytes sent and
  // another with 10 received, and neither is in these sums.
  EXPECT_EQ(s["bytes_sent"], 100 + 56789);
  EXPECT_EQ(s["bytes_received"], 1644 + 2000);
  // The failure classes, the most frequent first: three of one each.
  ASSERT_EQ(doc["failures"].size(), 8u);
  EXPECT_EQ(doc["failures"][0]["count"], 1);
  EXPECT_EQ(doc["failures"][2]["count"], 1);
  // The list also holds classes that did not occur. As it is sorted by count, a zero here means
  // that exactly three classes did.
  EXPECT_EQ(doc["failures"][3]["count"], 0);
  EXPECT_EQ(doc["hours"][10]["sessions"], 2);
  ASSERT_EQ(doc["days"].size(), 2u);
  EXPECT_EQ(doc["days"][0]["date"], "2026-12-31");
  EXPECT_EQ(doc["days"][0]["date_text"], "31 Dec");
  EXPECT_EQ(doc["days"][1]["date_text"], "01 Jan");
  // Two of the seven sessions fall on 31 Dec, both in hour 10, which leaves five. The failed call
  // at 23:59:59 is no session.
  EXPECT_EQ(doc["days"][1]["sessions"], 5);
  // The nodes as in the node summary, the last session as ISO 8601.
  ASSERT_EQ(doc["nodes"].size(), 7u);
  EXPECT_EQ(doc["nodes"][0]["address"], "1:2/3@fidonet");
  EXPECT_EQ(doc["nodes"][0]["last_session"], "2026-12-31T10:00:02");
  EXPECT_EQ(doc["nodes"][0]["last_session_text"], "31 Dec 10:00:02");
  std::int64_t sent = 0;
  for (const auto& node : doc["nodes"]) sent += node["bytes_sent"].get<std::int64_t>();
  // The nodes' shares must add up to the bytes_sent of the statistics, so no session is lost or
  // counted under two nodes.
  EXPECT_EQ(sent, 100 + 56789);
}

}  // namespace
}  // namespace talmor

#include <zlib.h>

namespace talmor {
namespace {

// An ASSERT_ macro needs a function returning void and leaves only this helper, not the test that
// called it; the test is marked as failed but goes on. gzclose is checked too, because it writes
// out the remaining data and the gzip trailer.
void writeGzip(const std::string& path, const std::string& text) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

// A whole successful incoming session of two seconds, its three lines tied together by the ID in
// brackets. The date is day and month as in "30 Nov", so the year has to come from the file.
std::string session(const std::string& date, const std::string& id, const std::string& address) {
  return "+ " + date + " 10:00:00 [" + id + "] incoming session with h [192.0.2.1]\n" +
         "+ " + date + " 10:00:01 [" + id + "] addr: " + address + "\n" +
         "+ " + date + " 10:00:02 [" + id + "] done (from " + address + ", OK, S/R: 0/0 (0/0 bytes))\n";
}

TEST(BinkdRun, RotatedFilesAreReadFirstOldestFirstEachWithItsYear) {
  BinkdDirectory d;
  // Oldest first: the dated one, then .3.gz, .2.gz, .1, the log itself.
  writeGzip(d.h.path("binkd.log-20251201.gz"), session("30 Nov", "1", "1:1/1"));
  writeGzip(d.h.path("binkd.log.3.gz"), session("15 Dec", "2", "1:1/2"));
  writeGzip(d.h.path("binkd.log.2.gz"), session("01 Jan", "3", "1:1/3"));
  writeWholeFile(d.h.path("binkd.log.1"), session("02 Jan", "4", "1:1/4"));
  writeWholeFile(d.h.path("binkd.log"), session("03 Jan", "5", "1:1/5"));
  // Its session of 04 Jan would show up as a sixth block if the file were read.
  writeWholeFile(d.h.path("binkd.log.x"), session("04 Jan", "6", "1:1/6"));  // no rotated name
  // Each file's year comes from its own modification time: "30 Nov" in a file of 1 Dec 2025 is
  // 2025, "01 Jan" in one of 1 Jan 2026 is 2026. The times are set after all the writing, which
  // would change them.
  setModified(d.h.path("binkd.log-20251201.gz"), 2025, 12, 1);
  setModified(d.h.path("binkd.log.3.gz"), 2025, 12, 16);
  setModified(d.h.path("binkd.log.2.gz"), 2026, 1, 1);
  setModified(d.h.path("binkd.log.1"), 2026, 1, 2);
  setModified(d.h.path("binkd.log"), 2026, 1, 3);
  ASSERT_EQ(d.run({"--binkd", "--rotated", "/LOG=" + d.h.path("binkd.log"), "/NP"}), kStatusCompleted)
      << d.file("stderr.txt");
  std::vector<std::string> days;
  for (const std::string& line : linesOf(d.file("TALMOR.LOG"))) {
    // Only date lines and the first lines of sessions are kept, so one comparison checks the order
    // of the files and the year given to each.
    if (line.rfind("----------  ", 0) == 0 || line.rfind("+ 10:00:00  Incoming: ", 0) == 0) {
      days.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      "----------  Sun 30 Nov 2025", "+ 10:00:00  Incoming: 1:1/1",
      "----------  Mon 15 Dec 2025", "+ 10:00:00  Incoming: 1:1/2",
      "----------  Thu 01 Jan 2026", "+ 10:00:00  Incoming: 1:1/3",
      "----------  Fri 02 Jan 2026", "+ 10:00:00  Incoming: 1:1/4",
      "----------  Sat 03 Jan 2026", "+ 10:00:00  Incoming: 1:1/5",
  };
  EXPECT_EQ(days, expected);
  // Without the option only the log.
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "/NP"}), kStatusCompleted);
  // The first run's report in the same directory held 1:1/4, so this also shows that the second
  // run replaced it.
  EXPECT_EQ(d.file("TALMOR.LOG").find("1:1/4"), std::string::npos);
  EXPECT_NE(d.file("TALMOR.LOG").find("1:1/5"), std::string::npos);
}

TEST(BinkdRun, ADamagedCompressedFileEndsTheRunNamingItAndReplacesNothing) {
  // Two kinds of damage: a gzip file cut to half its length, and plain text under a .gz name.
  // zlib's gzread passes data without a gzip header through unchanged, so the second kind does not
  // fail by itself there.
  for (const bool cut : {true, false}) {
    BinkdDirectory d;
    writeGzip(d.h.path("binkd.log.2.gz"), session("01 Jan", "3", "1:1/3") + std::string(5000, 'x'));
    std::string bytes = readWholeFile(d.h.path("binkd.log.2.gz"));
    if (cut) {
      bytes.resize(bytes.size() / 2);
    } else {
      bytes = "this is no gzip data\n";
    }
    writeWholeFile(d.h.path("binkd.log.2.gz"), bytes);
    d.h.writeFile("TALMOR.LOG", "the report before\r\n");
    EXPECT_EQ(d.run({"--binkd", "--rotated", "/LOG=" + d.h.path("binkd.log"), "/NP", "--nodes"}),
              kStatusFailed);
    const std::string err = d.file("stderr.txt");
    // One message and no more, although both the report and the node summary were asked for.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("binkd.log.2.gz is damaged"), std::string::npos) << err;
    EXPECT_EQ(d.file("TALMOR.LOG"), "the report before\r\n");
    EXPECT_FALSE(d.h.fileExists("TALMOR.NOD"));
    EXPECT_FALSE(d.h.fileExists("TALMOR.ERR"));
  }
}

// The schema refuses what is no binkd document of this format: each
// change of the fixture's valid document below is one it must find.
TEST(BinkdRun, TheSchemaRefusesWhatIsNoBinkdDocument) {
  BinkdDirectory d;
  const std::string path = d.h.path("stats.json");
  ASSERT_EQ(d.run({"--binkd", "/LOG=" + d.h.path("binkd.log"), "--json=" + path, "/NP"}),
            kStatusCompleted);
  const nlohmann::json valid = nlohmann::json::parse(readWholeFile(path));
  // The unchanged document must pass first; otherwise a refusal below would prove nothing about
  // the change made.
  ASSERT_TRUE(matchesSchema(valid.dump()));
  // The changes below index element 0. On an empty array, nlohmann's non-const operator[] would
  // add a null element instead of altering a real one.
  ASSERT_FALSE(valid["days"].empty());
  ASSERT_FALSE(valid["nodes"].empty());
  const struct {
    const char* what;
    std::function<void(nlohmann::json&)> change;
  } cases[] = {
      {"the other mailer", [](nlohmann::json& j) { j["mailer"] = "frontdoor"; }},
      {"version 2", [](nlohmann::json& j) { j["format_version"] = 2; }},
      {"no first date text", [](nlohmann::json& j) { j.erase("first_date_text"); }},
      {"a log text with a year", [](nlohmann::json& j) { j["last_date_text"] = "01 Jan 2027 00:06:01"; }},
      {"a log text in ISO form", [](nlohmann::json& j) { j["first_date_text"] = "2026-12-30T23:59:00"; }},
      {"a day's text of a month unknown", [](nlohmann::json& j) { j["days"][0]["date_text"] = "31 Dez"; }},
      {"a day without its text", [](nlohmann::json& j) { j["days"][0].erase("date_text"); }},
      {"a node's session text an hour past 23",
       [](nlohmann::json& j) { j["nodes"][0]["last_session_text"] = "31 Dec 24:00:02"; }},
      {"a node without its session text", [](nlohmann::json& j) { j["nodes"][0].erase("last_session_text"); }},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so that changes do not add up and each refusal is due to one
    // change alone.
    nlohmann::json changed = valid;
    c.change(changed);
    EXPECT_FALSE(matchesSchema(changed.dump())) << c.what;
  }
}

}  // namespace
}  // namespace talmor
