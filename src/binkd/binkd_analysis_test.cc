/*
 * Feeds whole logs through the analysis and checks what comes out at its three ends: the
 * statistics, the node table and the sink. Fed wires these together and plays the part of the
 * reader, parsing lines, counting the years on and calling finish(). Most expectations rest on one
 * shared fixture log that runs from December 2026 into January 2027, so a change to it touches
 * several tests at once. Two short logs written in place cover disagreeing totals and a full
 * session table.
 */
#include "binkd/binkd_analysis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nodes/node_table.h"

namespace talmor {
namespace {

// What the sink heard, one text per session or failed call.
class Recorder final : public BinkdSessionSink {
 public:
  // The text is made at once, since the session is closed after this call. A reason is added for
  // failed sessions alone, as in "204 in failed 2027-1-1 00:00:10 1s files=0 reason=password".
  void sessionEnded(const BinkdSession& s, const BinkdEnd& end) override {
    std::ostringstream text;
    text << s.id << ' ' << (s.direction == BinkdDirection::Outgoing ? "out" : "in") << ' '
         << (!end.done ? "unfinished" : (end.message.ok ? "OK" : "failed")) << ' '
         << s.startDate.year << '-' << s.startDate.month << '-' << s.startDate.day << ' '
         << s.startTime << ' ' << end.seconds << "s files=" << s.fileCount;
    if (end.done && !end.message.ok) text << " reason=" << failureClassKey(end.reason);
    if (end.disagrees) text << " disagrees";
    events.push_back(text.str());
  }
  void callFailed(const CivilDate& date, std::string_view time, std::string_view address,
                  std::string_view reason) override {
    // Of the date the year alone is kept, enough to show that a call late in December still
    // belongs to 2026.
    events.push_back("call " + std::string(address) + " " + std::to_string(date.year) + " " +
                     std::string(time) + " " + std::string(reason));
  }
  std::vector<std::string> events;
};

// The order of the members matters: the analysis holds references to the three before it, so they
// must be built earlier and destroyed later.
struct Fed {
  BinkdStatistics stats;
  NodeTable nodes;
  Recorder sink;
  BinkdAnalysis analysis{stats, nodes, sink};

  // Each line in turn, the years counted on from `firstYear`.
  void feed(const std::string& log, int firstYear) {
    YearTrack years;
    // The year is passed in from outside the log text, so each feed starts its count afresh from
    // the given one.
    years.start(firstYear);
    std::istringstream in(log);
    BinkdLine line;
    for (std::string text; std::getline(in, text);) {
      if (BinkdLine::parse(text, line)) {
        analysis.line(line, years.yearOf(line.month));
      } else {
        // Empty lines come here too; the analysis itself leaves them uncounted.
        analysis.unreadable(text);
      }
    }
    // Ends the sessions still open, so the tests can compare complete figures. A second feed() on
    // the same Fed would add to the first one's.
    analysis.finish();
  }
};

// Binary mode keeps the line ends as they are in the file. If the file can't be opened the text is
// empty, and the tests fail on their expected values rather than here.
std::string fixture() {
  std::ifstream in(std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/forms.log",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sessions are listed by when they end, not when they start. Comparing the whole list also catches
// an extra, missing or misplaced event.
TEST(BinkdAnalysis, SessionsOfEveryFormInTheOrderTheyEnd) {
  Fed f;
  f.feed(fixture(), 2026);
  const std::vector<std::string> expected = {
      "201 in OK 2026-12-31 10:00:00 5s files=2",
      "202 out failed 2026-12-31 10:00:02 4s files=1 reason=connection_closed",
      "call 2:1/1@fidonet 2026 23:59:59 {110} Connection timed out",
      "204 in failed 2027-1-1 00:00:10 1s files=0 reason=password",
      "205 in OK 2027-1-1 00:01:00 3s files=1",
      "206 out OK 2027-1-1 00:02:01 2s files=1",
      "207 in OK 2027-1-1 00:03:00 1s files=0",
      // The ID came again while its session was open: up to its own
      // last line, not to the next session's start.
      "201 in unfinished 2027-1-1 00:04:00 0s files=1",
      "201 in OK 2027-1-1 00:05:00 1s files=0",
      // (A "done" line of no session seen is no session.)
      // The log ends inside it.
      "208 out unfinished 2027-1-1 00:06:00 1s files=1",
  };
  EXPECT_EQ(f.sink.events, expected);
}

TEST(BinkdAnalysis, FiguresAreTheTotalsOfTheDoneLines) {
  Fed f;
  f.feed(fixture(), 2026);
  const BinkdStatistics& s = f.stats;
  // The four counts add up to 7 sessions with a "done" line, the same 7 that secure and unsecure
  // split as 1 and 6. The 2 unfinished ones are in neither sum.
  EXPECT_EQ(s.sessionsIn[0], 4);
  EXPECT_EQ(s.sessionsIn[1], 1);
  EXPECT_EQ(s.sessionsOut[0], 1);
  EXPECT_EQ(s.sessionsOut[1], 1);
  EXPECT_EQ(s.secure, 1);
  EXPECT_EQ(s.unsecure, 6);
  EXPECT_EQ(s.unfinished, 2);
  EXPECT_EQ(s.failedCalls, 1);
  EXPECT_EQ(s.bytesSent, 100 + 56789);
  EXPECT_EQ(s.bytesReceived, 1644 + 2000);
  EXPECT_EQ(s.filesSent, 2);
  EXPECT_EQ(s.filesReceived, 2);
  // The file lines, those of unfinished sessions too.
  EXPECT_EQ(s.fileBytesSent, 100 + 56789 + 500);
  EXPECT_EQ(s.fileBytesReceived, 1644 + 2000 + 10);
  EXPECT_EQ(s.skippedFiles, 1);
  EXPECT_EQ(s.disagreements, 0);
  // The lengths of the 7 finished sessions, 17 seconds in all; the second that unfinished session
  // 208 lasted is left out.
  EXPECT_DOUBLE_EQ(s.onlineSeconds, 5 + 4 + 1 + 3 + 2 + 1 + 1 + 0);
  EXPECT_EQ(s.failures[static_cast<int>(FailureClass::ConnectionClosed)], 1);
  EXPECT_EQ(s.failures[static_cast<int>(FailureClass::Password)], 1);
  EXPECT_EQ(s.failures[static_cast<int>(FailureClass::NotConnected)], 1);
  EXPECT_EQ(s.failures[static_cast<int>(FailureClass::Other)], 0);
  // Two lines without the frame and the "done" line of no session; the
  // empty line is no fault.
  EXPECT_EQ(s.unreadable, 3);
  // By the hour of the start: 201 and 202 fall in hour 10, the other five after midnight in hour
  // 0. The bytes of 202 count although it failed.
  EXPECT_EQ(s.hourSessions[10], 2);
  EXPECT_EQ(s.hourSessions[0], 5);
  EXPECT_EQ(s.hourBytes[10], 100 + 1644 + 56789);
  ASSERT_EQ(s.days.size(), 2u);
  EXPECT_EQ(s.days[0].date.year, 2026);
  EXPECT_EQ(s.days[0].sessions, 2);
  EXPECT_EQ(s.days[1].date.year, 2027);
  EXPECT_EQ(s.days[1].sessions, 5);
  EXPECT_EQ(s.days[1].failed, 1);
  EXPECT_EQ(s.firstDate.year, 2026);
  // The range covers lines, not sessions, so it need not begin with the 10:00:00 at which the
  // first session starts.
  EXPECT_EQ(s.firstTime, "23:59:00");
  EXPECT_EQ(s.lastDate.year, 2027);
  EXPECT_EQ(s.lastTime, "00:06:01");
}

TEST(BinkdAnalysis, NodesAreTheAddressesOfTheDoneLines) {
  Fed f;
  f.feed(fixture(), 2026);
  struct Row {
    std::string address, name;
    std::int64_t in, out, failed, sent, filesSent, received, filesReceived;
    std::string date;
  };
  // In the order sorted() gives. The row for 2:1/1 comes from a failed call alone: it has a
  // failure but no session and no date, because no session was begun for it.
  const Row expected[] = {
      {"1:2/3@fidonet", "Other Node", 0, 1, 1, 56789, 1, 0, 0, "Thu 31 Dec 2026"},
      {"2:9/9@fidonet", "", 0, 1, 0, 0, 0, 2000, 1, "Fri 01 Jan 2027"},
      {"2:5020/52@fidonet", "Example BBS", 2, 0, 0, 100, 1, 1644, 1, "Fri 01 Jan 2027"},
      {"2:1/1@fidonet", "", 0, 0, 1, 0, 0, 0, 0, ""},
      {"2:9/8@fidonet", "", 1, 0, 0, 0, 0, 0, 0, "Fri 01 Jan 2027"},
      {"3:4/5@fidonet", "", 1, 0, 1, 0, 0, 0, 0, "Fri 01 Jan 2027"},
      {"3:4/6@fidonet", "", 1, 0, 0, 0, 0, 0, 0, "Fri 01 Jan 2027"},
  };
  const std::vector<NodeListing> rows = f.nodes.sorted();
  // Stops the test on a mismatch, as the loop would otherwise index past the end of expected.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& e = expected[i];
    const NodeRow& r = *rows[i].row;
    EXPECT_EQ(rows[i].address, e.address);
    EXPECT_EQ(r.systemName, e.name) << e.address;
    EXPECT_EQ(r.sessionsIn, e.in) << e.address;
    EXPECT_EQ(r.sessionsOut, e.out) << e.address;
    EXPECT_EQ(r.failed, e.failed) << e.address;
    EXPECT_EQ(r.bytesSent, e.sent) << e.address;
    EXPECT_EQ(r.filesSent, e.filesSent) << e.address;
    EXPECT_EQ(r.bytesReceived, e.received) << e.address;
    EXPECT_EQ(r.filesReceived, e.filesReceived) << e.address;
    EXPECT_EQ(f.nodes.dates()[r.lastDate], e.date) << e.address;
  }
  // The rows add up to the figures of the whole log.
  const NodeRow totals = f.nodes.totals();
  EXPECT_EQ(totals.sessionsIn + totals.sessionsOut, f.stats.sessions());
  // The failures of the rows mix sessions and calls: 1 incoming, 1 outgoing and 1 call that never
  // connected make 3.
  EXPECT_EQ(totals.failed, f.stats.sessionsIn[1] + f.stats.sessionsOut[1] + f.stats.failedCalls);
  EXPECT_EQ(totals.bytesSent, f.stats.bytesSent);
  EXPECT_EQ(totals.bytesReceived, f.stats.bytesReceived);
}

TEST(BinkdAnalysis, FileLinesThatDisagreeWithTheTotalsAreTold) {
  Fed f;
  // One file line of 100 bytes stands against a "done" line that claims 2 files and 300 bytes, so
  // both the count and the bytes differ.
  f.feed("+ 01 Mar 10:00:00 [5] incoming session with h [192.0.2.1]\n"
         "+ 01 Mar 10:00:01 [5] rcvd: a.pkt (100, 100.00 CPS, 1:1/1)\n"
         "+ 01 Mar 10:00:02 [5] done (from 1:1/1, OK, S/R: 0/2 (0/300 bytes))\n",
         2026);
  ASSERT_EQ(f.sink.events.size(), 1u);
  EXPECT_NE(f.sink.events[0].find("disagrees"), std::string::npos);
  EXPECT_EQ(f.stats.disagreements, 1);
  EXPECT_EQ(f.stats.bytesReceived, 300);  // what "done" says counts
  EXPECT_EQ(f.stats.fileBytesReceived, 100);
}

TEST(BinkdAnalysis, ManySessionsOpenAtOnceStayBounded) {
  Fed f;
  std::string log;
  // The first kMaxOpen sessions fill the table, the next 10 each push out the oldest, and finish()
  // ends the rest. All of them are therefore unfinished, whichever way they went.
  const std::size_t count = BinkdSessions::kMaxOpen + 10;
  for (std::size_t id = 1; id <= count; ++id) {
    log += "+ 01 Mar 10:00:00 [" + std::to_string(id) + "] incoming session with h\n";
  }
  f.feed(log, 2026);
  EXPECT_EQ(f.stats.unfinished, static_cast<std::int64_t>(count));
  EXPECT_EQ(f.sink.events.size(), count);
  // The oldest made room first.
  EXPECT_EQ(f.sink.events.front().substr(0, 2), "1 ");
}

}  // namespace
}  // namespace talmor
