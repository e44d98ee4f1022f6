/*
 * Drives a NodeTable through its session calls and compares the rows, dates, totals, listing order
 * and saved bytes with figures worked out by hand. The sessions are begun, identified, given files
 * and ended; the figures then come through size(), sorted() or totals(), which first add the ended
 * sessions to their rows. A row pointer obtained earlier does nothing of the kind, so a test that
 * ends another session looks its row up again. The saving tests turn a sample table into bytes,
 * load those back, and then cut or spoil them to see that load() refuses them and leaves the table
 * empty.
 */
#include "nodes/node_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "platform/record_coding.h"
#include "support/saved_node_table.h"

namespace talmor {
namespace {

// Searches the sorted listing, so a call also brings the ended sessions into their rows, and
// kUnknownAddress finds the unknown row like any other. The vector from sorted() is gone when this
// returns, but the pointer refers to a row held by the table and is good while the table lives.
// Null means that no row has the address.
const NodeRow* rowOf(const NodeTable& table, std::string_view address) {
  for (const NodeListing& listing : table.sorted()) {
    if (listing.address == address) return listing.row;
  }
  return nullptr;
}

TEST(NodeTable, FilesBeforeTheIdentificationGoToTheNodeItNames) {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "Mon 01 Jan 96,", "1:00:00");
  table.countFile(Direction::Sent, true, 1000);
  // An incomplete file goes to incompleteReceived and not to filesReceived, which is why both are
  // 1 below after two received files.
  table.countFile(Direction::Received, false, 0);
  table.identify("2:253/608,", "Harbour Lights");
  table.countFile(Direction::Received, true, 300);
  table.addOnline(83);
  table.addCost(45);
  table.endSession(false);

  ASSERT_EQ(table.size(), 1u);
  const NodeRow* row = rowOf(table, "2:253/608");  // the comma is no part of it
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->systemName, "Harbour Lights");
  EXPECT_EQ(row->sessionsIn, 1);
  EXPECT_EQ(row->sessionsOut, 0);
  EXPECT_EQ(row->failed, 0);
  EXPECT_EQ(row->bytesSent, 1000);
  EXPECT_EQ(row->bytesReceived, 300);
  EXPECT_EQ(row->filesSent, 1);
  EXPECT_EQ(row->filesReceived, 1);
  EXPECT_EQ(row->incompleteReceived, 1);
  EXPECT_EQ(row->onlineSeconds, 83);
  EXPECT_EQ(row->cost, 45);
  EXPECT_EQ(table.dates()[row->lastDate], "Mon 01 Jan 96,");
  EXPECT_EQ(row->lastTimeText(), "1:00:00");
}

TEST(NodeTable, SessionsAddUpPerAddressAndTheLastNameAndTimeStay) {
  NodeTable table;
  struct Session {
    CallSide side;
    const char* address;
    const char* name;
    const char* date;
    const char* time;
    bool failed;
  };
  const Session sessions[] = {
      {CallSide::Incoming, "1:1/1", "Old Name", "Mon 01 Jan 96,", "01:00:00", false},
      {CallSide::Outgoing, "1:1/1", "New Name", "Tue 02 Jan 96,", "02:00:00", true},
      {CallSide::Incoming, "", "Ignored", "Tue 02 Jan 96,", "03:00:00", true},
      {CallSide::Outgoing, "", "", "Wed 03 Jan 96,", "04:00:00", false},
  };
  // The first two sessions share an address and end in one row; the last two name none and share
  // the unknown row, each adding one direction there.
  for (const Session& s : sessions) {
    table.beginSession(s.side, s.date, s.time);
    table.identify(s.address, s.name);
    table.endSession(s.failed);
  }
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.addressRows(), 1u);
  const NodeRow* node = rowOf(table, "1:1/1");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->systemName, "New Name");
  EXPECT_EQ(node->sessionsIn, 1);
  EXPECT_EQ(node->sessionsOut, 1);
  EXPECT_EQ(node->failed, 1);
  EXPECT_EQ(table.dates()[node->lastDate], "Tue 02 Jan 96,");
  EXPECT_EQ(node->lastTimeText(), "02:00:00");
  const NodeRow* unknown = rowOf(table, NodeTable::kUnknownAddress);
  ASSERT_NE(unknown, nullptr);
  // The third session did give a name, "Ignored", but without an address it must not reach the
  // unknown row, which stands for many systems.
  EXPECT_EQ(unknown->systemName, "");
  EXPECT_EQ(unknown->sessionsIn, 1);
  EXPECT_EQ(unknown->sessionsOut, 1);
  EXPECT_EQ(unknown->failed, 1);
  EXPECT_EQ(unknown->lastTimeText(), "04:00:00");
}

// Covers the calls that count several files at once and the failures that have no session. The row
// ends with 3 failures against 2 sessions, so failures may exceed sessions here; load() accepts
// such a row only with Allowances::failedCalls.
TEST(NodeTable, TotalsOfALineAndCallsThatNeverConnected) {
  NodeTable table;
  table.countFailedCall("2:1/1@fidonet");  // before any session of the node
  table.beginSession(CallSide::Outgoing, "Thu 31 Dec 2026", "10:00:02");
  table.identifyKeepingName("2:1/1@fidonet", "Node One");
  table.countFiles(Direction::Sent, 3, 5000);
  table.countFiles(Direction::Received, 2, 700);
  table.endSession(false);
  table.beginSession(CallSide::Incoming, "Fri 01 Jan 2027", "00:00:10");
  table.identifyKeepingName("2:1/1@fidonet", "");  // no name: the last one stays
  table.endSession(true);
  table.countFailedCall("2:1/1@fidonet");  // after: the last session stays

  ASSERT_EQ(table.size(), 1u);
  const NodeRow* row = rowOf(table, "2:1/1@fidonet");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->systemName, "Node One");
  EXPECT_EQ(row->sessionsIn, 1);
  EXPECT_EQ(row->sessionsOut, 1);
  EXPECT_EQ(row->failed, 3);  // one session and two calls
  EXPECT_EQ(row->filesSent, 3);
  EXPECT_EQ(row->bytesSent, 5000);
  EXPECT_EQ(row->filesReceived, 2);
  EXPECT_EQ(row->bytesReceived, 700);
  EXPECT_EQ(table.dates()[row->lastDate], "Fri 01 Jan 2027");
  EXPECT_EQ(row->lastTimeText(), "00:00:10");
  // A node only ever called in vain has a row with no last session.
  table.countFailedCall("3:3/3");
  const NodeRow* called = rowOf(table, "3:3/3");
  ASSERT_NE(called, nullptr);
  EXPECT_EQ(called->failed, 1);
  EXPECT_EQ(called->sessionsIn + called->sessionsOut, 0);
  // A row that had no session keeps lastDate at 0, so entry 0 of dates() has to be an empty text.
  // Real dates therefore start at index 1.
  EXPECT_EQ(table.dates()[called->lastDate], "");
  EXPECT_EQ(called->lastTimeLength, 0);
}

// Without a beginSession the other calls must leave no trace: not a row for the address, and not
// the unknown row either, which size() would count once used.
TEST(NodeTable, OutsideASessionNothingCounts) {
  NodeTable table;
  table.identify("1:1/1", "X");
  table.countFile(Direction::Sent, true, 5);
  table.addOnline(1);
  table.addCost(1);
  table.endSession(true);
  table.closeOpenSession();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.totals().bytesSent, 0);
}

TEST(NodeTable, AnOpenSessionIsAddedWhenTheNextBeginsOrTheLogEnds) {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "D", "1:00:00");
  table.identify("1:1/1", "A");
  table.countFile(Direction::Sent, true, 10);
  // Beginning a session while one is open closes the first as closeOpenSession would, so its 10
  // bytes stay with 1:1/1 and it counts as a session but not as a failure.
  table.beginSession(CallSide::Outgoing, "D", "2:00:00");
  table.identify("1:1/2", "B");
  table.countFile(Direction::Received, true, 20);
  EXPECT_TRUE(table.sessionOpen());
  table.closeOpenSession();
  EXPECT_FALSE(table.sessionOpen());
  const NodeRow totals = table.totals();
  EXPECT_EQ(totals.sessionsIn, 1);
  EXPECT_EQ(totals.sessionsOut, 1);
  EXPECT_EQ(totals.failed, 0);
  EXPECT_EQ(totals.bytesSent, 10);
  EXPECT_EQ(totals.bytesReceived, 20);
}

// Ten sessions are fewer than kBatch, so they still wait in ended_ when size() is called, with the
// open session stored right after them. Adding them to their rows changes where current() points,
// so what the open session has gathered must survive the move.
TEST(NodeTable, ListingWhileASessionIsOpenLeavesItOpen) {
  NodeTable table;
  for (int n = 0; n < 10; ++n) {
    table.beginSession(CallSide::Incoming, "D", "1:00:00");
    table.identify("1:1/1", "A");
    table.countFile(Direction::Sent, true, 1);
    table.endSession(false);
  }
  table.beginSession(CallSide::Outgoing, "E", "2:00:00");
  table.identify("1:1/2", "B");
  table.countFile(Direction::Sent, true, 100);
  EXPECT_EQ(table.size(), 1u);  // the ended ones only
  // Ten ended sessions of 1 byte each; the 100 bytes of the open session are not in any row yet.
  EXPECT_EQ(table.totals().bytesSent, 10);
  table.countFile(Direction::Received, true, 50);
  table.endSession(true);
  ASSERT_EQ(table.size(), 2u);
  // Copied, because the vector is a temporary that ends with this statement. The address and row
  // pointer in the copy refer to what the table holds.
  const NodeListing first = table.sorted().front();
  EXPECT_EQ(first.address, "1:1/2");
  EXPECT_EQ(first.row->systemName, "B");
  EXPECT_EQ(first.row->sessionsOut, 1);
  EXPECT_EQ(first.row->failed, 1);
  // 100 bytes were counted before the rows were asked for and 50 after, so a sum of 150 shows that
  // nothing gathered was lost in between.
  EXPECT_EQ(first.row->bytesMoved(), 150);
  EXPECT_EQ(table.dates()[first.row->lastDate], "E");
  EXPECT_EQ(table.totals().sessionsIn, 10);
}

TEST(NodeTable, BytesPastTheSixtyFourBitRangeAreAnOverflow) {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "D", "1:00:00");
  table.identify("1:1/1", "A");
  // Each speed class may hold nearly the whole range; one node's files may
  // come at several speeds.
  table.countFile(Direction::Sent, true, INT64_MAX - 5);
  // Brings the sum to INT64_MAX exactly, which still fits; the single byte after it is the first
  // that does not.
  table.countFile(Direction::Sent, true, 5);
  int code = 0;
  try {
    table.countFile(Direction::Sent, true, 1);
  } catch (const Failure& failure) {
    code = failure.code;
  }
  EXPECT_EQ(code, kCodeOverflow);
  // The refused byte leaves the session open and usable. With 7 bytes received, both directions
  // together pass the range, and bytesMoved() stays at INT64_MAX instead of wrapping to a negative
  // figure that would sort last.
  table.countFile(Direction::Received, true, 7);
  table.endSession(false);
  // Sorted as moving the most there is.
  ASSERT_EQ(table.sorted().size(), 1u);
  EXPECT_EQ(table.sorted().front().moved, INT64_MAX);
}

TEST(NodeTable, SortedByBytesMovedThenByAddress) {
  NodeTable table;
  struct Node {
    const char* address;
    std::int64_t sent;
    std::int64_t received;
  };
  // Three rows move 10 bytes, in different splits between the directions, so the address decides
  // among them: "(" comes before "1" and "1" before "2" in byte order. 3:3/3 leads with 31 and
  // 1:1/10 comes last with 0.
  const Node nodes[] = {{"2:2/2", 10, 0}, {"1:1/1", 0, 10}, {"3:3/3", 30, 1},
                        {"", 5, 5},       {"1:1/10", 0, 0}};
  for (const Node& n : nodes) {
    table.beginSession(CallSide::Incoming, "D", "1:00:00");
    table.identify(n.address, "X");
    table.countFile(Direction::Sent, true, n.sent);
    table.countFile(Direction::Received, true, n.received);
    table.endSession(false);
  }
  std::vector<std::string> order;
  for (const NodeListing& listing : table.sorted()) order.emplace_back(listing.address);
  EXPECT_EQ(order, (std::vector<std::string>{"3:3/3", "(unknown)", "1:1/1", "2:2/2", "1:1/10"}));
  EXPECT_EQ(table.totals().bytesMoved(), 10 + 10 + 31 + 10);
}

// Makes the index over the rows grow many times: at most half the slots may be used, so 20000
// addresses need at least 65536 of them. The second round must find the rows of the first again
// after that growth; a lost entry would show as a row too many or a session count other than 2.
TEST(NodeTable, ManyAddressesEachKeepTheirOwnRow) {
  NodeTable table;
  constexpr int kNodes = 20000;
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < kNodes; ++n) {
      table.beginSession(CallSide::Incoming, "D", "1:00:00");
      // Addresses that differ only far in, and some longer than a word.
      table.identify("2:" + std::to_string(n % 97) + "/" + std::to_string(n) +
                         (n % 3 == 0 ? ".1@fidonet.example" : ""),
                     "X");
      table.countFile(Direction::Sent, true, n);
      table.endSession(false);
    }
  }
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kNodes));
  std::int64_t expected = 0;
  for (const NodeListing& listing : table.sorted()) {
    EXPECT_EQ(listing.row->sessionsIn, 2) << listing.address;
    expected += listing.row->bytesSent;
  }
  // Node n sends n bytes in both rounds, so the sum is twice 0 + 1 + ... + 19999, or 20000 * 19999
  // = 399980000.
  EXPECT_EQ(expected, std::int64_t{2} * kNodes * (kNodes - 1) / 2);
  EXPECT_EQ(table.sorted().front().address, "2:17/19999");  // 19999 = 206 * 97 + 17
}

// Needs a table with no open session, as save() does not keep what such a session has gathered.
std::string saved(const NodeTable& table) {
  std::string bytes;
  RecordWriter out(bytes);
  table.save(out);
  return bytes;
}

// Whether `bytes` load into `table` as a table, all of them read.
bool loaded(NodeTable& table, std::string_view bytes,
            const NodeTable::Limits& limits = NodeTable::Limits()) {
  RecordReader in(bytes);
  // The order matters: atEnd() says something about the table's bytes only once load() has read
  // them. Bytes left over count as a failure.
  return table.load(in, limits) && in.atEnd();
}

// Gives one row with an address and the unknown row, from a session that never identified itself.
// The values are chosen to show losses in saving: a byte count past 32 bits, and 0.1, which has no
// exact binary form and would change if rounded on the way.
NodeTable sampleTable() {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "Mon 01 Jan 96,", "9:05:00");
  table.identify("2:253/608", "Harbour Lights");
  table.countFile(Direction::Sent, true, 123456789012);
  table.countFile(Direction::Received, false, 0);
  table.addOnline(0.1);
  table.addCost(12.5);
  table.endSession(true);
  table.beginSession(CallSide::Outgoing, "Tue 02 Jan 96,", "10:00:00");
  table.countFile(Direction::Received, true, 7);
  table.endSession(false);
  return table;
}

TEST(NodeTable, SavedFieldsLoadIntoTheSameTable) {
  const NodeTable table = sampleTable();
  const std::string fields = saved(table);
  // Laid out as the rows' field list says.
  EXPECT_EQ(SavedNodeTable::of(table).bytes(), fields);
  NodeTable copy;
  ASSERT_TRUE(loaded(copy, fields));
  EXPECT_EQ(saved(copy), fields);
  const NodeRow* row = rowOf(copy, "2:253/608");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->bytesSent, 123456789012);
  EXPECT_EQ(row->onlineSeconds, 0.1);  // exactly
  EXPECT_EQ(row->cost, 12.5);
  EXPECT_EQ(row->lastTimeText(), "9:05:00");
  EXPECT_EQ(copy.dates()[row->lastDate], "Mon 01 Jan 96,");
  ASSERT_NE(rowOf(copy, NodeTable::kUnknownAddress), nullptr);
  // A loaded table goes on counting where it was.
  copy.beginSession(CallSide::Incoming, "Tue 02 Jan 96,", "11:00:00");
  // Must find the loaded row through the index, which load() has to fill along with the rows;
  // otherwise the address would get a second row and the count would not reach 2.
  copy.identify("2:253/608", "Harbour Lights");
  copy.endSession(false);
  EXPECT_EQ(rowOf(copy, "2:253/608")->sessionsIn, 2);
  EXPECT_EQ(copy.dates()[rowOf(copy, "2:253/608")->lastDate], "Tue 02 Jan 96,");
}

TEST(NodeTable, FieldsThatMakeNoTableLeaveItEmpty) {
  const std::string fields = saved(sampleTable());
  // Cut short anywhere.
  for (std::size_t n = 0; n < fields.size(); ++n) {
    // Starts from a filled table, so a size of 0 afterwards shows that the failed load emptied it
    // and did not merely add nothing.
    NodeTable table = sampleTable();
    EXPECT_FALSE(loaded(table, std::string_view(fields).substr(0, n))) << "cut at " << n;
    EXPECT_EQ(table.size(), 0u);
  }
  // One value out of what its field may hold, in the row with an address
  // (the other row, the unknown one, received 7 bytes in one session).
  const NodeTable::Limits limits{.count = 100, .textLength = 20};  // dates 23
  // Each case changes a saved form that is good otherwise; the lambdas capture nothing, so they
  // convert to the plain function pointer.
  struct Case {
    const char* what;
    void (*spoil)(SavedNodeTable& saved);
  } cases[] = {
      {"name longer than a text", [](SavedNodeTable& t) { t.rows[0].second.systemName.assign(21, 'n'); }},
      {"address longer than a text", [](SavedNodeTable& t) { t.rows[0].first.assign(21, 'a'); }},
      {"empty address", [](SavedNodeTable& t) { t.rows[0].first.clear(); }},
      {"address of the row before", [](SavedNodeTable& t) {
         t.rows.push_back(t.rows[0]);
         // The count is saved apart from the rows, so it has to be raised too, or the repeated row
         // would not be read as a row.
         t.rowCount = 2;
       }},
      {"more rows than lines", [](SavedNodeTable& t) { t.rowCount = 101; }},
      {"date longer than a date", [](SavedNodeTable& t) { t.dates[1].assign(24, 'd'); }},
      {"no dates", [](SavedNodeTable& t) { t.dates.clear(); }},
      {"sessions below 0", [](SavedNodeTable& t) { t.rows[0].second.sessionsIn = -1; }},
      {"sessions past the lines", [](SavedNodeTable& t) { t.rows[0].second.sessionsOut = 101; }},
      {"sessions past the lines summed", [](SavedNodeTable& t) {
         // Either figure is within the limit of 100 by itself; only their sum over the two rows,
         // 200, is past it.
         t.rows[0].second.sessionsIn = 100;
         t.unknown.sessionsOut = 100;
       }},
      {"more failures than sessions", [](SavedNodeTable& t) { t.rows[0].second.failed = 2; }},
      {"files below 0", [](SavedNodeTable& t) { t.rows[0].second.filesSent = -1; }},
      {"incomplete files past the lines", [](SavedNodeTable& t) {
         t.rows[0].second.incompleteReceived = 101;
       }},
      {"bytes that overflow summed", [](SavedNodeTable& t) {
         // Fits its own field, but the unknown row received 7 bytes more, which takes the sum over
         // the rows past the 64-bit range.
         t.rows[0].second.bytesReceived = INT64_MAX;
       }},
      {"on-line time not a number", [](SavedNodeTable& t) { t.rows[0].second.onlineSeconds = NAN; }},
      {"cost infinite", [](SavedNodeTable& t) { t.rows[0].second.cost = -INFINITY; }},
      {"figures infinite summed", [](SavedNodeTable& t) {
         // Both costs are finite, yet their sum of 3.4e308 is beyond the largest double, about
         // 1.8e308, and becomes infinite.
         t.rows[0].second.cost = 1.7e308;
         t.unknown.cost = 1.7e308;
       }},
      {"date past the dates", [](SavedNodeTable& t) { t.rows[0].second.lastDate = 3; }},
      {"time longer than its room", [](SavedNodeTable& t) { t.rows[0].second.lastTimeLength = 9; }},
  };
  const SavedNodeTable good = SavedNodeTable::of(sampleTable());
  // The cases rely on this shape: they change rows[0] and dates[1], and the date index 3 is the
  // first one past the empty text and the two real dates.
  ASSERT_EQ(good.rows.size(), 1u);
  ASSERT_EQ(good.dates.size(), 3u);
  ASSERT_TRUE(good.unknownUsed);
  {
    NodeTable table;
    // The unspoilt form has to load within the same limits, or the refusals below could come from
    // the limits and not from the spoilt value.
    ASSERT_TRUE(loaded(table, good.bytes(), limits));
  }
  for (const Case& c : cases) {
    // A fresh copy for every case, so that one spoilt value does not carry over and hide whether
    // the next is refused.
    SavedNodeTable spoilt = good;
    c.spoil(spoilt);
    NodeTable table = sampleTable();
    EXPECT_FALSE(loaded(table, spoilt.bytes(), limits)) << c.what;
    EXPECT_EQ(table.size(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace talmor
