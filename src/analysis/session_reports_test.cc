// What the call analyses report to their session listener: each session
// as it goes, in the order of its lines, from the line
// where it is counted (an incoming one's identification line, an outgoing
// one's "Connected to" line), and at the end of the log the session left
// open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/incoming_call.h"
#include "analysis/outgoing_call.h"
#include "analysis/session_lines.h"
#include "failure/run_end.h"
#include "nodes/session_listener.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

// Writes down every report, one text per call.
class RecordingListener final : public SessionListener {
 public:
  // The brackets show where each text starts and stops, so an empty date or a stray blank would
  // show up in the comparison.
  void beginSession(CallSide side, std::string_view date, std::string_view time) override {
    heard += std::string(side == CallSide::Incoming ? "begin in" : "begin out") + " [" +
             std::string(date) + "] [" + std::string(time) + "]\n";
  }
  void identify(std::string_view address, std::string_view systemName) override {
    heard += "identify [" + std::string(address) + "] [" + std::string(systemName) + "]\n";
  }
  // Worded differently from identify(), so a session reported through the wrong one of the two
  // fails the comparison.
  void identifyKeepingName(std::string_view address, std::string_view systemName) override {
    heard += "identify keeping [" + std::string(address) + "] [" + std::string(systemName) + "]\n";
  }
  // The byte figure is written for incomplete files too: the cases expect 0 there, although the
  // log line names a size such as 1000 or 9999.
  void countFile(Direction direction, bool complete, std::int64_t bytes) override {
    heard += std::string(direction == Direction::Sent ? "sent " : "received ") +
             (complete ? "complete " : "incomplete ") + std::to_string(bytes) + "\n";
  }
  void countFiles(Direction direction, std::int64_t files, std::int64_t bytes) override {
    heard += std::string(direction == Direction::Sent ? "sent " : "received ") +
             std::to_string(files) + " files " + std::to_string(bytes) + "\n";
  }
  // The cast drops any fraction, so 33.9 would read as 33; the cases use whole seconds, where
  // "1:00" in the closing line becomes 60.
  void addOnline(double seconds) override {
    heard += "online " + std::to_string(static_cast<int>(seconds)) + "\n";
  }
  void addCost(double hundredths) override {
    heard += "cost " + std::to_string(static_cast<int>(hundredths)) + "\n";
  }
  // This text and that of closeOpenSession() must stay different: they tell a session closed by
  // its own line from one still open at the end of the log.
  void endSession(bool failed) override { heard += failed ? "end failed\n" : "end\n"; }
  void closeOpenSession() override { heard += "log ended\n"; }
  void countFailedCall(std::string_view address) override {
    heard += "failed call [" + std::string(address) + "]\n";
  }

  // Grows for the listener's whole life and is never cleared, so a listener can serve one case
  // only.
  std::string heard;
};

// Follows the call whose line comes first in `log` ("RING" or "Calling")
// to its end or to the end of the log, which then ends.
void followCall(AnalysisHarness& h, const std::string& log) {
  h.openLog(log);
  // The logs in the cases hold no date, so the date expected in the "begin" lines comes from here
  // and must match them, comma included.
  h.state.logClock.currentDate = "Mon 01 Jan 96,";
  // Reads the first line, which the choice below looks at; the call analysis then starts with that
  // line as the current one.
  h.next();
  try {
    // Words count from 1: in "+  1:25:22  RING" the third is RING. Any other word there is taken
    // as an outgoing call.
    if (h.line().word(3) == "RING") {
      IncomingCall::run(h.analysis);
    } else {
      OutgoingCall::run(h.analysis);
    }
  } catch (const EndOfLog&) {
  }
  // Reached both when the call returns and when EndOfLog cuts it short, which is why each expected
  // text finishes with "log ended". Another exception would pass through and fail the test.
  SessionLines::logEnded(h.analysis);
}

// The begin time shows which line opens the session: the first case rings at 1:25:22 and connects
// at 1:25:42, but begins at 1:25:44, its identification line. Its closing line, "0:33, 15", gives
// "online 33" and "cost 15" before "end". The call with NO CARRIER never gets that far, so just
// the end of the log is heard.
TEST(SessionReports, EachSessionIsReportedAsItGoesAndTheOpenOneWhenTheLogEnds) {
  struct Case {
    const char* what;
    std::string log;
    // The complete transcript, compared as a whole: a missing, extra or misplaced report fails the
    // case.
    const char* heard;
  } cases[] = {
      {"incoming, completed",
       crlf({"+  1:25:22  RING", "+  1:25:42  CONNECT 24000/ARQ/V34",
             "+  1:25:44  Red Rock, Sydney, 3:555/906",
             "*  1:25:46  Sent 00001234.REQ, 100, 50 cps",
             "*  1:25:50  Rcvd 00000D84.MO1, 1000, (incomplete)",
             "*  1:25:52  Rcvd NEWS.TXT, 5120, 512 cps", "+  1:25:55  From 3:555/906, 0:33, 15"}),
       "begin in [Mon 01 Jan 96,] [1:25:44]\n"
       "identify [3:555/906] [Red Rock]\n"
       "sent complete 100\n"
       "received incomplete 0\n"
       "received complete 5120\n"
       "online 33\n"
       "cost 15\n"
       "end\n"
       "log ended\n"},
      {"outgoing, ended by a handshake failure",
       crlf({"=  4:10:00  Calling Night Owl, 1:234/5", "+  4:10:20  CONNECT 2400",
             "+  4:10:22  Connected to Night Owl, Perth, 1:234/5",
             "?  4:10:30  Session handshake failure"}),
       "begin out [Mon 01 Jan 96,] [4:10:22]\n"
       "identify [1:234/5] [Night Owl]\n"
       "end failed\n"
       "log ended\n"},
      {"outgoing, completed with its cost",
       crlf({"=  5:00:00  Calling Night Owl, 1:234/5", "+  5:00:20  CONNECT 2400",
             "+  5:00:22  Connected to Night Owl, Perth, 1:234/5",
             "*  5:00:30  Sent 000089a0.pkt, 6260, 240 cps",
             "*  5:00:40  Sent FDUTIL.EXE, 9999, (incomplete)", "+  5:01:00  To 1:234/5, 1:00, 120"}),
       "begin out [Mon 01 Jan 96,] [5:00:22]\n"
       "identify [1:234/5] [Night Owl]\n"
       "sent complete 6260\n"
       "sent incomplete 0\n"
       "online 60\n"
       "cost 120\n"
       "end\n"
       "log ended\n"},
      {"the log ends inside a session",
       crlf({"+  3:00:00  RING", "+  3:00:10  CONNECT 28800/ARQ/V34",
             "+  3:00:12  Red Rock BBS, Sydney, 3:555/906",
             "*  3:00:20  Sent 00A1B2C3.PKT, 4096, 2048 cps"}),
       "begin in [Mon 01 Jan 96,] [3:00:12]\n"
       "identify [3:555/906] [Red Rock BBS]\n"
       "sent complete 4096\n"
       "log ended\n"},
      {"a call without a session", crlf({"+  2:00:00  RING", "=  2:00:20  NO CARRIER"}),
       "log ended\n"},
  };
  for (const Case& c : cases) {
    // A new harness and listener for each case keep an open session or earlier reports from
    // leaking into the next.
    AnalysisHarness h;
    RecordingListener listener;
    // Must come before followCall(), or the reports of the call would not be heard.
    h.analysis.reportSessionsTo(listener);
    followCall(h, c.log);
    EXPECT_EQ(listener.heard, c.heard) << c.what;
  }
}

}  // namespace
}  // namespace talmor
