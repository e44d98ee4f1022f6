/*
 * Drives the end of a call through the analysis harness: each test opens a log of one line, reads
 * it, puts values straight into the call and identification records and calls
 * CallSummary::finish(). The report, the cost total and the cost cell are then compared.
 * identify() and expectCleared() work as a pair, the first filling what the second expects to find
 * reset.
 */
#include "analysis/call_summary.h"
#include "screen/cell_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

// 10239 is the last total written in bytes. From 10240 on it is divided by 1024, which a double
// does exactly for these sizes, so every decimal appears: 12345 / 1024 = 12.0556640625.
TEST(CallSummary, SizeTexts) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {{0, " 0b"},           {1234, " 1234b"},
               {10239, " 10239b"},   {10240, " 10kb"},
               {12345, " 12.0556640625kb"}, {1048576, " 1024kb"},
               {123456789, " 120563.2705078125kb"}};
  for (const Case& c : cases) {
    AnalysisHarness h;
    h.openLog(crlf({"+ 12:05:00  From 2:123/456, 1:23, 45"}));
    h.next();
    h.state.call.callBytesSent = c.bytes;
    CallSummary::finish(h.analysis);
    const std::string report = h.report();
    const std::string expected =
        std::string("                     Trans:  Sent") + c.text + " at 0 cps / Rcvd";
    EXPECT_EQ(report.substr(0, expected.size()), expected) << c.bytes;
  }
}

// Fills the identification with something of everything.
void identify(RemoteIdentity& identity) {
  identity.identified = true;
  identity.connectWritten = true;
  // clearCall() walks positions 1 to the count, so a text at position 2 with a count of 2 tests
  // the last one it reaches.
  identity.unexpectedCount = 2;
  identity.unexpectedPasswords[2] = "2:1/2";
  identity.akaList[0] = "2:1/1";
  identity.akaList[50] = "2:1/50";
  // akaEnd must name the last filled entry, since clearCall() looks no further. Entry 50 checks
  // that the end itself is included.
  identity.akaEnd = 50;
  identity.addressSearchIndex = 7;
  identity.nextAkaSlot = 4;
}

void expectCleared(const RemoteIdentity& identity) {
  EXPECT_FALSE(identity.identified);
  EXPECT_FALSE(identity.connectWritten);
  EXPECT_EQ(identity.unexpectedCount, 0);
  EXPECT_EQ(identity.addressSearchIndex, 0);
  for (const std::string& entry : identity.unexpectedPasswords) EXPECT_EQ(entry, "");
  for (const std::string& entry : identity.akaList) EXPECT_EQ(entry, "");
  EXPECT_EQ(identity.akaEnd, 0);
  EXPECT_EQ(identity.nextAkaSlot, 4);  // set by the next call itself
}

TEST(CallSummary, WritesTransferAndOnlineLinesForALineWithAnOnlineTime) {
  AnalysisHarness h;
  h.openLog(crlf({"+ 12:05:00  From 2:123/456, 1:23, 45"}));
  h.next();
  identify(h.state.identity);
  h.state.call.callBytesSent = 12345;
  h.state.call.callRateSent = 1234.5f;
  CallSummary::finish(h.analysis);
  EXPECT_EQ(h.report(),
            crlf({"                     Trans:  Sent 12.0556640625kb at 1234.5 cps / "
                  "Rcvd 0b at 0 cps.",
                  "                     Online: 1:23, Cost: 45"}));
  // Word 6 of the line, "45", is added as the number 45, and the cell shows that total as 0.45.
  EXPECT_EQ(h.state.stats.costTotal, 45);
  EXPECT_EQ(cellOf(h.screen, cells::kCost), "  0.45");
  expectCleared(h.state.identity);
}

// What decides is a ":" in word 5. The "Calling" line has one in words 2 and 6, but its word 5 is
// "BBS,", so it counts as a line without an on-line time.
TEST(CallSummary, ALineWithoutOnlineTimeOnlyClears) {
  for (const char* line : {"+ 12:05:00  RING", "----------  Tue 02 Jan 96, FD 2.20.mL",
                           "+ 12:05:00  Calling Some BBS, 2:123/456 (555-1234)"}) {
    AnalysisHarness h;
    h.openLog(crlf({line}));
    h.next();
    identify(h.state.identity);
    h.state.call.callBytesSent = 500;
    CallSummary::finish(h.analysis);
    EXPECT_EQ(h.report(), "") << line;
    EXPECT_EQ(h.state.stats.costTotal, 0) << line;
    EXPECT_EQ(cellOf(h.screen, cells::kCost), "      ") << line;
    expectCleared(h.state.identity);
  }
}

}  // namespace
}  // namespace talmor
