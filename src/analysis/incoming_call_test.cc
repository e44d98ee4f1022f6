/*
 * Plays short logs through IncomingCall::run and checks what the call leaves behind: the report
 * text, the counters, cells and rows of the screen, and whether the last line was handed back.
 * runCall builds the log, makes the "RING" line current and runs the analysis on a harness the
 * test made, so the test reads its results there afterwards. Each case gets a new harness, because
 * counters, report and screen would otherwise carry over.
 */
#include "analysis/incoming_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/run_end.h"
#include "screen/cell_reading.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

// Runs the incoming analysis on the log, whose first line is the "RING"
// line; a log that ends inside the call ends it there.
void runCall(AnalysisHarness& h, const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += line + "\r\n";
  h.openLog(log);
  // These logs start without a day line, so the date is set by hand; the message row expected for
  // lost calls begins with it.
  h.state.logClock.currentDate = "Mon 01 Jan 96,";
  h.next();
  // Only EndOfLog is caught: an Aborted or a Failure leaves runCall and fails the test.
  try {
    IncomingCall::run(h.analysis);
  } catch (const EndOfLog&) {
  }
}

// The last line of a case is the one that does not fit the call, and the line before it is the one
// reported as lost. So after "RING", "CONNECT 2400" and "Modem reset" the report names "CONNECT
// 2400" with its time 12:00:04, and "Modem reset" is handed back.
TEST(IncomingCall, CallsThatCannotBeFollowedAreLost) {
  struct Case {
    std::vector<std::string> lines;
    const char* lostLine;
  } cases[] = {
      {{"+ 12:00:00  RING", "+ 12:00:01  Something else"},
       "+ 12:00:00     Lost: RING (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400", "= 12:00:06  Modem reset"},
       "+ 12:00:04     Lost: CONNECT 2400 (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400", "- 12:00:06  Modem reset"},
       "+ 12:00:04     Lost: CONNECT 2400 (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400", "! 12:00:06  Modem reset"},
       "+ 12:00:04     Lost: CONNECT 2400 (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400", "  12:00:06  Modem reset"},
       "+ 12:00:04     Lost: CONNECT 2400 (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400", "+ 12:00:06  Calling Some BBS"},
       "+ 12:00:04     Lost: CONNECT 2400 (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400",
        "+ 12:00:06  Preparing outbound mail"},
       "+ 12:00:04     Lost: CONNECT 2400 (unable to process)"},
      {{"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400",
        "+ 12:00:05  Sending text in BANNER.ASC", "= 12:00:06  Modem reset"},
       "+ 12:00:05     Lost: Sending text in BANNER.ASC (unable to process)"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    runCall(h, c.lines);
    const std::string& last = c.lines.back();
    EXPECT_EQ(h.report(), "\r\n" + std::string(c.lostLine) + "\r\n") << last;
    EXPECT_TRUE(h.reader.handedBack()) << last;
    EXPECT_EQ(h.line().text(), last);
    EXPECT_EQ(h.state.stats.failedCalls, 1) << last;
    EXPECT_EQ(h.state.stats.pollsIn[1], 0) << last;
    EXPECT_EQ(cellOf(h.screen, cells::kFailedCalls), "   1") << last;
    EXPECT_EQ(inkOf(h.screen, cells::kFailedCalls), makeAttribute(12, 0)) << last;
    const std::string& previous = c.lines[c.lines.size() - 2];
    // The message takes at most 45 characters of the lost line; the longest one here has 38, so
    // each appears whole.
    const std::string message =
        "Mon 01 Jan 96, " + previous.substr(0, 45) + " (unable to process)";
    EXPECT_EQ(h.rowText(24, 1, static_cast<int>(message.size())), message) << last;
  }
}

// An interrupted session ends in one of two ways: as a poller error with the abnormal line, or as
// a failed call with a "Lost:" line. An identified remote or two unexpected passwords give the
// first; one unexpected password or none gives the second.
TEST(IncomingCall, InterruptionIsAbnormalOnceTheRemoteIsKnown) {
  const std::vector<std::string> start = {"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400",
                                          ": 12:00:05  Remote is a mailer"};
  const std::string abnormal = "              ERROR: > Poll ended abnormally! <\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    float pollerErrors, failedCalls;
    std::string report;
  } cases[] = {
      {"identified",
       {"+ 12:00:06  Some BBS, 2:1/1", "+ 12:00:08  RING"},
       1,
       0,
       "+ 12:00:06   Poller: Some BBS, 2:1/1, 2400\r\n" + abnormal},
      {"two unexpected passwords",
       {": 12:00:06  Unexpected password, AKA of 2:1/5",
        ": 12:00:06  Unexpected password, AKA of 2:1/6", ": 12:00:07  Remote is a mailer",
        "+ 12:00:08  RING"},
       1,
       0,
       abnormal},
      {"one unexpected password",
       {": 12:00:06  Unexpected password, AKA of 2:1/5", ": 12:00:07  Remote is a mailer",
        "+ 12:00:08  RING"},
       0,
       1,
       ": 12:00:07     Lost: Remote is a mailer (unable to process)\r\n"},
      {"a new day",
       {"----------  Tue 02 Jan 96, FD 2.20.mL"},
       0,
       1,
       ": 12:00:05     Lost: Remote is a mailer (unable to process)\r\n"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    std::vector<std::string> lines = start;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    runCall(h, lines);
    EXPECT_EQ(h.report(), "\r\n" + c.report) << c.name;
    EXPECT_EQ(h.state.stats.pollerErrors, c.pollerErrors) << c.name;
    EXPECT_EQ(h.state.stats.failedCalls, c.failedCalls) << c.name;
    // The poll is counted once in each case, also where the call then counts as failed, and a
    // second "Remote is a mailer" does not add another.
    EXPECT_EQ(h.state.stats.pollsIn[1], 1) << c.name;
    EXPECT_TRUE(h.reader.handedBack()) << c.name;
    EXPECT_EQ(h.line().text(), lines.back()) << c.name;
    // The identity is cleared by the end of the call, so that nothing of this remote reaches the
    // next one.
    EXPECT_FALSE(h.state.identity.identified) << c.name;
    EXPECT_EQ(h.state.identity.unexpectedCount, 0) << c.name;
  }
}

// The "From" line straight after a password line is passed over, and the next one closes the
// session. Its 0:09 and cost 2 therefore reach the report and pollerOnlineMinor, while 0:07 and
// cost 1 leave no trace.
TEST(IncomingCall, FromRightAfterUnexpectedPasswordsDoesNotEndTheCall) {
  AnalysisHarness h;
  runCall(h, {"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400", "+ 12:00:05  Some BBS, 2:1/1",
              ": 12:00:06  Unexpected password, AKA of 2:1/5",
              "+ 12:00:07  From 2:1/1, 0:07, 1", "+ 12:00:09  From 2:1/1, 0:09, 2"});
  EXPECT_EQ(h.report(), crlf({"", "+ 12:00:05   Poller: Some BBS, 2:1/1, 2400",
                              "                     Trans:  Sent 0b at 0 cps / Rcvd 0b at 0 cps.",
                              "                     Online: 0:09, Cost: 2"}));
  EXPECT_EQ(h.state.stats.pollerOnlineMinor, 9);
  EXPECT_FALSE(h.reader.handedBack());
}

// "CONNECT FAST" leaves the caller class at 0. The caller is still counted, in callers[0], and so
// is the connect, but rows 16 to 19 stay blank in their first 40 columns.
TEST(IncomingCall, HumanCallerBeforeAnyCallerClassHasNoCell) {
  AnalysisHarness h;
  runCall(h, {"+ 12:00:00  RING", "+ 12:00:04  CONNECT FAST",
              "+ 12:00:06  Incoming call, human caller"});
  EXPECT_EQ(h.state.stats.callerClass, 0);
  EXPECT_EQ(h.state.stats.callers[0], 1);
  EXPECT_EQ(h.state.stats.successfulConnects, 1);
  for (int row = 16; row <= 19; ++row) EXPECT_EQ(h.rowText(row, 1, 40), std::string(40, ' '));
  EXPECT_EQ(cellOf(h.screen, cells::kSuccessfulConnects), "   1");
  EXPECT_EQ(h.report(), "");
  EXPECT_FALSE(h.reader.handedBack());
}

TEST(IncomingCall, ARejectedCallCountsAsARejectOnly) {
  // With or without a text sent first: the reject counted and shown, no
  // caller, connect or failed call, and nothing in the report.
  const std::vector<std::vector<std::string>> logs = {
      {"+ 12:00:00  RING", "+ 12:00:04  CONNECT 2400",
       "+ 12:00:06  Rejecting call, not allowed now"},
      {"+ 12:00:00  RING", "+ 12:00:04  CONNECT 14400/ARQ",
       "+ 12:00:05  Sending text in BANNER.ASC", "+ 12:00:06  Rejecting call, not allowed now"},
  };
  for (const std::vector<std::string>& lines : logs) {
    AnalysisHarness h;
    runCall(h, lines);
    const std::string& second = lines[1];
    EXPECT_EQ(h.state.stats.rejects, 1) << second;
    EXPECT_EQ(h.state.stats.failedCalls, 0) << second;
    EXPECT_EQ(h.state.stats.successfulConnects, 0) << second;
    for (float callers : h.state.stats.callers) EXPECT_EQ(callers, 0) << second;
    EXPECT_EQ(h.rowText(21, 17, 20), "   1") << second;
    // The mask keeps the low four bits, the foreground colour; the background is not checked.
    EXPECT_EQ(h.screen.attrAt(21, 20) & 15, 11) << second;
    EXPECT_EQ(h.report(), "") << second;
    EXPECT_FALSE(h.reader.handedBack()) << second;
  }
}

}  // namespace
}  // namespace talmor
