/*
 * Runs outgoing calls on short logs and compares the report text, the figures and the call state
 * they leave. The first test calls polledName alone. The others open a log in an AnalysisHarness,
 * step to the "Calling" line, let run follow the call until it returns or the log ends, and then
 * inspect the state.
 */
#include "analysis/outgoing_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/run_end.h"
#include "log/line_words.h"
#include "screen/cell_reading.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

TEST(OutgoingCall, PolledName) {
  std::string thirty = "+ 12:00:00  Calling";
  std::string thirtyName;
  for (int n = 4; n <= 30; ++n) {
    // The mark, the time and "Calling" are words 1 to 3, so each added word carries its own
    // number.
    thirty += " w" + std::to_string(n);
    thirtyName += " w" + std::to_string(n);
  }
  struct Case {
    std::string line;
    std::string name;
  } cases[] = {
      {"+ 12:00:00  Calling Some BBS (2:123/456), 555-1234", " Some BBS (2:123/456)"},
      {"+ 12:00:00  Calling X Y, Z", " X Y"},
      {"+ 12:00:00  Calling XY Z", " X"},
      {"+ 12:00:00  Calling X", ""},
      {"+ 12:00:00  Calling", ""},
      {thirty, thirtyName},  // no empty word: nothing is taken off
  };
  for (const Case& c : cases) {
    LineWords line;
    line.assign(c.line);
    // The old content must vanish even when the result is empty. For "X Y, Z" the name grows to "
    // X Y, Z"; the last word's length plus 2, here 3, is then cut off, leaving " X Y". With "X"
    // alone, 3 exceeds the 2 characters held, so nothing remains.
    std::string name = "old";
    OutgoingCall::polledName(line, name);
    EXPECT_EQ(name, c.name) << c.line;
  }
}

TEST(OutgoingCall, SessionEndings) {
  // Each case shares the same first two log lines, so this start of the report is common to them.
  const std::string polling = "\r\n+ 12:00:00  Polling: Some BBS (2:123/456), 2400\r\n";
  const std::string zeroTransfer =
      "                     Trans:  Sent 0b at 0 cps / Rcvd 0b at 0 cps.\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Whether run handed its current line back: true after a "To" line or an interruption, false
    // after a handshake failure in an error line.
    bool pending;
    float pollingErrors, otherErrors, onlineMinor;
    std::string report;
  } cases[] = {
      {"handshake failure in an error line",
       {"+ 12:00:07  Some BBS, 2:123/456", "? 12:00:09  Session handshake failure",
        "+ 12:00:10  To 2:123/456, 0:10, 1"},
       false,
       1,
       0,
       0,
       "? 12:00:09    ERROR: Session handshake failure\r\n"},
      {"handshake failure without the error mark",
       {"+ 12:00:09  Session handshake failure", "+ 12:00:10  To 2:123/456, 0:10, 1"},
       true,
       1,
       -1,
       10,
       zeroTransfer + "                     Online: 0:10, Cost: 1\r\n"},
      {"event lines",
       {"+ 12:00:08  Event A begins", "+ 12:00:09  Event A-MAIL begins"},
       true,
       1,
       0,
       0,
       "              ERROR: > Poll ended abnormally! <\r\n"},
      {"To right after unexpected passwords",
       {": 12:00:06  Unexpected password, AKA of 2:1/5", "+ 12:00:07  To 2:123/456, 0:07, 1",
        "+ 12:00:09  To 2:123/456, 0:09, 2"},
       true,
       0,
       0,
       9,
       zeroTransfer + "                     Online: 0:09, Cost: 2\r\n"},
      {"error mark ! is not looked at",
       {"! 12:00:08  Modem warning", "+ 12:00:09  To 2:123/456, 0:09, 2"},
       true,
       0,
       0,
       9,
       zeroTransfer + "                     Online: 0:09, Cost: 2\r\n"},
  };
  // In the case with unexpected passwords, 0:09 and cost 2 come from the second "To" line, so the
  // one right after the password line must not end the call.
  for (const Case& c : cases) {
    AnalysisHarness h;
    std::string log = "+ 12:00:00  Calling Some BBS (2:123/456), 555-1234\r\n"
                      "+ 12:00:05  CONNECT 2400\r\n";
    for (const std::string& line : c.lines) log += line + "\r\n";
    h.openLog(log);
    // run expects the "Calling" line to be current already.
    h.next();
    try {
      OutgoingCall::run(h.analysis);
    } catch (const EndOfLog&) {
    }
    EXPECT_EQ(h.report(), polling + c.report) << c.name;
    EXPECT_EQ(h.reader.handedBack(), c.pending) << c.name;
    EXPECT_EQ(h.state.stats.pollingErrors, c.pollingErrors) << c.name;
    EXPECT_EQ(h.state.stats.pollingOnlineMinor, c.onlineMinor) << c.name;
    EXPECT_EQ(h.state.stats.otherErrors, c.otherErrors) << c.name;
    // A connection at 2400 counts in class 1.
    EXPECT_EQ(h.state.stats.pollsOut[1], 1) << c.name;
    EXPECT_EQ(h.state.call.inCall, -1) << c.name;
  }
}

TEST(OutgoingCall, ConnectionCountsInItsClass) {
  AnalysisHarness h;
  // "RINGING" and "DFRS:" lines are mixed to show that dialling skips them in either order. No
  // line ends the session, so run leaves through EndOfLog, and what was counted before that must
  // stand.
  h.openLog(crlf({"+ 12:00:00  Calling Some BBS (2:123/456), 555-1234",
                  "+ 12:00:02  RINGING", "+ 12:00:03  DFRS: 1234", "+ 12:00:04  RINGING",
                  "+ 12:00:05  CONNECT 14400/ARQ/V32/LAPM", "+ 12:00:07  Some BBS, 2:123/456"}));
  h.next();
  try {
    OutgoingCall::run(h.analysis);
  } catch (const EndOfLog&) {
  }
  EXPECT_EQ(h.report(),
            "\r\n+ 12:00:00  Polling: Some BBS (2:123/456), 14400/ARQ/V32/LAPM\r\n");
  EXPECT_EQ(h.state.stats.pollClass, 6);
  EXPECT_EQ(cellOf(h.screen, cells::pollsOutCell(6)), "  1");
  EXPECT_TRUE(h.state.identity.identified);
  EXPECT_EQ(h.state.identity.akaList[0], "2:123/456");
  // The name keeps its leading blank and still comes from the "Calling" line; the first "+" line
  // supplies only the address.
  EXPECT_EQ(h.state.call.remoteName, " Some BBS (2:123/456)");
}

}  // namespace
}  // namespace talmor
