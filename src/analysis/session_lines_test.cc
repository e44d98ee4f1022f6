/*
 * Runs the session line handlers one by one over short logs and compares the report, the remote's
 * identity, the counters and the screen cells with expected values. The handlers work on the
 * current line, so `start` reads the first one and the tests move on with `next` themselves; only
 * unexpectedPasswords reads further on its own. The table-driven tests that need a harness build a
 * new one for each case, because the identity and the counters would otherwise carry over from one
 * case to the next.
 */
#include "analysis/session_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/node_table.h"
#include "failure/run_end.h"
#include "screen/cell_reading.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

// 14 characters long: with the blank after it and the 65 characters errorLine takes from the log
// line, an error message is at most 80 characters, the full width of the screen row.
constexpr const char* kDate = "Mon 01 Jan 96,";

// Opens `log` with its first line current, as a session would see it.
void start(AnalysisHarness& h, const std::string& log) {
  h.openLog(log);
  h.state.logClock.currentDate = kDate;
  // The three trailing blanks are what takeConnectText leaves for a CONNECT line with one word of
  // text. pollerLine has to trim them, so the expected reports end directly after "V34".
  h.state.connectText = "28800/ARQ/V34   ";
  h.state.call.inCall = -1;  // error lines are left to the session
  h.next();
}

// The identification handlers in the session's order, for every line.
void identify(AnalysisHarness& h) {
  try {
    for (;;) {
      // Comes first because it moves past the password lines: the three handlers after it then see
      // the line that follows them, and pollerLine does not take a password line for the caller's
      // name. The loop has no end of its own; it is left by the EndOfLog that reading past the
      // last line throws, here or in `next`.
      SessionLines::unexpectedPasswords(h.analysis);
      SessionLines::pollerLine(h.analysis);
      SessionLines::akaLine(h.analysis);
      SessionLines::sysOpLine(h.analysis);
      h.next();
    }
  } catch (const EndOfLog&) {
  }
}

TEST(SessionLines, PollerLineWritesNameAddressAndConnection) {
  struct Case {
    const char* line;
    // The expected return value. "Rescan requested" must be the whole text from column 13, and
    // "Event " must be followed by a digit as a word of its own. With "now" added, or with "X" for
    // the digit, the line counts as an ordinary caller and its words are written as the name.
    bool lost;
    const char* report;
    // The address kept in the identity, which can differ from the one in the report line. For
    // "2:1/1 Node, x :5/6 3:4/5" the report looks only behind the comma and skips ":5/6", whose
    // colon comes first, so it writes 3:4/5; findMainAddress takes the first word with both signs,
    // 2:1/1.
    const char* address;
  } cases[] = {
      {"+ 12:00:00  Some BBS, Somewhere, 2:123/456", false,
       "+ 12:00:00   Poller: Some BBS, 2:123/456, 28800/ARQ/V34\r\n", "2:123/456"},
      {"+ 12:00:00  Anonymous Point System", false,
       "+ 12:00:00   Poller: Anonymous Point System28800/ARQ/V34\r\n", ""},
      {"+ 12:00:00  2:1/1 Node, x :5/6 3:4/5", false,
       "+ 12:00:00   Poller: 2:1/1 Node, 3:4/5, 28800/ARQ/V34\r\n", "2:1/1"},
      {"+ 12:00:00  Rescan requested now", false,
       "+ 12:00:00   Poller: Rescan requested now28800/ARQ/V34\r\n", ""},
      {"+ 12:00:00  Event X begins", false,
       "+ 12:00:00   Poller: Event X begins28800/ARQ/V34\r\n", ""},
      {"+ 12:00:00  Rescan requested", true, "", ""},
      {"+ 12:00:00  Event 0 begins", true, "", ""},
      {"+ 12:00:00  Event 9", true, "", ""},
      {"= 12:00:00  Some BBS, 2:1/1", false, "", ""},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    start(h, crlf({c.line}));
    EXPECT_EQ(SessionLines::pollerLine(h.analysis), c.lost) << c.line;
    EXPECT_EQ(h.report(), c.report) << c.line;
    // Both flags are set together with the report line. A lost call and a line that does not start
    // with "+" write nothing and must leave them false, so that a later "+" line can still
    // identify the remote.
    const bool written = *c.report != '\0';
    EXPECT_EQ(h.state.identity.identified, written) << c.line;
    EXPECT_EQ(h.state.identity.connectWritten, written) << c.line;
    EXPECT_EQ(h.state.identity.akaList[0], c.address) << c.line;
  }
}

TEST(SessionLines, PollerLineNamesTheNodeAsTheReportDoes) {
  const struct {
    const char* line;
    const char* address;
    // With wide gaps the name cannot be a view into the line: "Some   BBS  ," is joined to "Some
    // BBS ,", then loses the comma and the blank before it. Without a comma the name runs to the
    // end of the line and takes the address in with it. With no address found, the row is listed
    // as "(unknown)" and the name is left empty, although the line has words for one.
    const char* name;
  } cases[] = {
      {"+ 12:00:00  Some BBS, Somewhere, 2:123/456", "2:123/456", "Some BBS"},
      {"+ 12:00:00  Some   BBS  , Somewhere, 2:123/456,", "2:123/456", "Some BBS"},
      {"+ 12:00:00  Lone, 2:1/1", "2:1/1", "Lone"},
      {"+ 12:00:00  No comma 2:1/2 at all", "2:1/2", "No comma 2:1/2 at all"},
      {"+ 12:00:00  Anonymous Point System", "(unknown)", ""},
  };
  for (const auto& c : cases) {
    AnalysisHarness h;
    start(h, crlf({c.line}));
    NodeTable nodes;
    // pollerLine passes address and name on to the session listener, so the table has to be the
    // listener, with a session begun, before the call. The session loop that would begin and end
    // it does not run here.
    h.analysis.reportSessionsTo(nodes);
    nodes.beginSession(CallSide::Incoming, "D", "12:00:00");
    EXPECT_FALSE(SessionLines::pollerLine(h.analysis)) << c.line;
    nodes.endSession(false);
    ASSERT_EQ(nodes.size(), 1u) << c.line;
    const NodeListing row = nodes.sorted().front();
    EXPECT_EQ(row.address, c.address) << c.line;
    EXPECT_EQ(row.row->systemName, c.name) << c.line;
  }
}

TEST(SessionLines, SysOpLineListsTheAkasThatWereNotOfferedAsPasswords) {
  // The 21 blanks of the report indent, then the name as it stands in the log from column 20:
  // "SysOp:" fills columns 13 to 18 and one blank follows.
  const std::string sysOp = "                     SysOp:  John Doe\r\n";
  const std::string poller = "+ 12:00:01   Poller: Some BBS, 2:1/1, 28800/ARQ/V34\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // In the first case position 2 holds "2:1/5,"; it loses its comma, equals the password at
    // position 1 and is cleared, and the fifth address left goes onto a second line. If position 1
    // itself is cleared, no list is written even though 2:1/5 and 2:1/6 remain. Without a main
    // address the run of filled positions ends before it starts, so neither passwords nor commas
    // are taken off and "2:1/5," keeps its comma.
    std::string report;
  } cases[] = {
      {"filtered address and continuation line",
       {"+ 12:00:00  Unexpected password, AKA of 2:1/5",
        "+ 12:00:01  Some BBS, Town, 2:1/1", "+ 12:00:01  AKA: 2:1/4 2:1/5, 2:1/6",
        "+ 12:00:01  AKA: 2:1/7 2:1/8 2:1/9", "+ 12:00:02  SysOp: John Doe"},
       poller + sysOp +
           "                     AKAs:   2:1/4 2:1/6 2:1/7 2:1/8 \r\n"
           "                             2:1/9 \r\n"},
      {"first AKA filtered: no list at all",
       {"+ 12:00:00  Unexpected password, AKA of 2:1/4",
        "+ 12:00:01  Some BBS, Town, 2:1/1", "+ 12:00:01  AKA: 2:1/4 2:1/5, 2:1/6",
        "+ 12:00:02  SysOp: John Doe"},
       poller + sysOp},
      {"no main address: nothing filtered",
       {"+ 12:00:00  Unexpected password, AKA of 2:1/5", "+ 12:00:01  Some BBS",
        "+ 12:00:01  AKA: 2:1/4 2:1/5, 2:1/6", "+ 12:00:01  AKA: 2:1/7 2:1/8 2:1/9",
        "+ 12:00:02  SysOp: John Doe"},
       "+ 12:00:01   Poller: Some BBS28800/ARQ/V34\r\n" + sysOp +
           "                     AKAs:   2:1/4 2:1/5, 2:1/6 2:1/7 \r\n"
           "                             2:1/8 2:1/9 \r\n"},
      {"short AKA lines leave gaps that are skipped",
       {"+ 12:00:01  Some BBS, Town, 2:1/1", "+ 12:00:01  AKA: 2:1/4 2:1/6",
        "+ 12:00:01  AKA: 2:1/7", "+ 12:00:02  SysOp: John Doe"},
       poller + sysOp + "                     AKAs:   2:1/4 2:1/6 2:1/7 \r\n"},
      {"no AKA lines",
       {"+ 12:00:01  Some BBS, Town, 2:1/1", "+ 12:00:02  SysOp: John Doe"},
       poller + sysOp},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    std::string log;
    for (const std::string& line : c.lines) log += line + "\r\n";
    start(h, log);
    identify(h);
    EXPECT_EQ(h.report(), c.report) << c.name;
  }
}

TEST(SessionLines, ListsKeepWhatFitsAndDropTheRest) {
  AnalysisHarness h;
  std::string log;
  // One password more than fits. The 51st is dropped but must still be read past, or the handler
  // would stay on that line for good; the check that word 3 is "AKA:" shows that it moved on.
  for (int i = 1; i <= 51; ++i) {
    log += "+ 12:00:00  Unexpected password, AKA of p" + std::to_string(i) + "\r\n";
  }
  for (int i = 1; i <= 18; ++i) {
    const std::string k = std::to_string(i);
    log += "+ 12:00:01  AKA: a" + k + " b" + k + " c" + k + "\r\n";
  }
  start(h, log);
  SessionLines::unexpectedPasswords(h.analysis);
  const RemoteIdentity& identity = h.state.identity;
  EXPECT_EQ(identity.unexpectedCount, 50);
  EXPECT_EQ(identity.unexpectedPasswords[50], "p50");
  EXPECT_EQ(h.line().word(3), "AKA:");
  for (int i = 1; i <= 18; ++i) {
    SessionLines::akaLine(h.analysis);
    // No line follows the 18th, and reading on would throw EndOfLog.
    if (i < 18) h.next();
  }
  EXPECT_EQ(identity.akaList[48], "c16");
  EXPECT_EQ(identity.akaList[49], "a17");
  EXPECT_EQ(identity.akaList[50], "b17");
}

TEST(SessionLines, ErrorLinesAndTheirCounters) {
  struct Case {
    const char* line;
    bool ends;
    // The net change after all three handlers. passwordError and handshakeFailure each take one
    // off the other errors, which errorLine adds again for a "?" line: that gives 0 with "?" but
    // -1 with "+", where errorLine does nothing. An "(incomplete)" line counts as sent or received
    // by its word 3, and with "Got" in none of these counters.
    float other, tx, rx, password, handshake;
    const char* report;
    const char* txCell;     // the sent file errors
    const char* rxCell;     // the received file errors
    const char* otherCell;  // the other errors
  } cases[] = {
      {"? 12:00:00  Send FILE.ZIP 1234, (incomplete)", false, 0, 1, 0, 0, 0,
       "? 12:00:00    ERROR: Send FILE.ZIP 1234, (incomplete)\r\n", "  1", "   ", "   "},
      {"? 12:00:00  Rcvd FILE.ZIP 1234, (incomplete)", false, 0, 0, 1, 0, 0,
       "? 12:00:00    ERROR: Rcvd FILE.ZIP 1234, (incomplete)\r\n", "   ", "  1", "   "},
      {"? 12:00:00  Got FILE.ZIP 1234, (incomplete)", false, 0, 0, 0, 0, 0,
       "? 12:00:00    ERROR: Got FILE.ZIP 1234, (incomplete)\r\n", "   ", "   ", "   "},
      {"? 12:00:00  Sent FILE.ZIP 1234, failed", false, 1, 0, 0, 0, 0,
       "? 12:00:00    ERROR: Sent FILE.ZIP 1234, failed\r\n", "   ", "   ", "  1"},
      {"? 12:00:00  Session handshake failure", true, 0, 0, 0, 0, 1,
       "? 12:00:00    ERROR: Session handshake failure\r\n", "   ", "   ", "   "},
      {"+ 12:00:00  Session handshake failure", false, -1, 0, 0, 0, 1, "", "   ",
       "   ", "   "},
      {"+ 12:00:00  Terminating call", false, 1, 0, 0, 0, 0,
       "+ 12:00:00    ERROR: Terminating call\r\n", "   ", "   ", "  1"},
      {"? 12:00:00  Password error: got WRONG, expected RIGHT, from 2:1/2", false, 0,
       0, 0, 1, 0, "? 12:00:00    ERROR: Password error from 2:1/2\r\n", "   ", "   ",
       "   "},
      {"+ 12:00:00  Password error: got WRONG, expected RIGHT, from 2:1/2", false,
       -1, 0, 0, 1, 0, "", "   ", "   ", "   "},
      {"! 12:00:00  Modem not responding", false, 0, 0, 0, 0, 0, "", "   ", "   ",
       "   "},
      {"? 12:00", false, 1, 0, 0, 0, 0, "? 12:00  ERROR: \r\n", "   ", "   ", "  1"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    start(h, crlf({c.line}));
    // Filled beforehand so that the checks below can tell an identity that was cleared from one
    // that was never set.
    h.state.identity.identified = true;
    h.state.identity.akaList[0] = "2:1/1";
    // The order in which errorSteps calls them. Each handler tests the line itself, so all three
    // can be called on every line here without looking at its kind first.
    SessionLines::passwordError(h.analysis);
    SessionLines::handshakeFailure(h.analysis, CallSide::Incoming);
    EXPECT_EQ(SessionLines::errorLine(h.analysis), c.ends) << c.line;
    const Statistics& s = h.state.stats;
    EXPECT_EQ(s.otherErrors, c.other) << c.line;
    EXPECT_EQ(s.txFileErrors, c.tx) << c.line;
    EXPECT_EQ(s.rxFileErrors, c.rx) << c.line;
    EXPECT_EQ(s.passwordErrors, c.password) << c.line;
    EXPECT_EQ(s.pollerHandshakeFailures, c.handshake) << c.line;
    EXPECT_EQ(h.report(), c.report) << c.line;
    EXPECT_EQ(cellOf(h.screen, cells::kTxFileErrors), c.txCell) << c.line;
    EXPECT_EQ(cellOf(h.screen, cells::kRxFileErrors), c.rxCell) << c.line;
    EXPECT_EQ(cellOf(h.screen, cells::kOtherErrors), c.otherCell) << c.line;
    // The call ends (and forgets the remote) on a handshake failure only.
    EXPECT_EQ(h.state.identity.identified, !c.ends) << c.line;
    EXPECT_EQ(h.state.identity.akaList[0].empty(), c.ends) << c.line;
    const bool reported = *c.report != '\0';
    // Date, blank and at most 65 characters of the line. The longer password lines are cut there
    // in the message, while the report shortens them in its own way to "Password error from" and
    // the address.
    const std::string message =
        reported ? std::string(kDate) + " " + std::string(c.line).substr(0, 65) : "";
    EXPECT_EQ(h.rowText(24, 1, static_cast<int>(message.size())), message) << c.line;
    if (reported) {
      EXPECT_EQ(h.screen.attrAt(24, 1), makeAttribute(12, 0)) << c.line;
    }
    // The bell belongs to the alert of errorLine: one for each reported line, and none for a "+"
    // password or handshake line, which is only counted.
    EXPECT_EQ(h.console.bells, reported ? 1 : 0) << c.line;
  }
}

TEST(SessionLines, CountersAreShownInRed) {
  AnalysisHarness h;
  // Each line is counted by one handler alone: the first by errorLine, the other two, which start
  // with "+", by passwordError and handshakeFailure. A handshake failure of an outgoing call shows
  // up among the polling errors, in a cell four characters wide.
  start(h, crlf({"? 12:00:00  Send FILE.ZIP 1234, (incomplete)",
                 "+ 12:00:01  Password error: got WRONG, expected RIGHT, from 2:1/2",
                 "+ 12:00:02  Session handshake failure"}));
  for (int i = 0; i < 3; ++i) {
    SessionLines::passwordError(h.analysis);
    SessionLines::handshakeFailure(h.analysis, CallSide::Outgoing);
    SessionLines::errorLine(h.analysis);
    if (i < 2) h.next();
  }
  struct Shown {
    ScreenCell cell;
    const char* text;
  } shown[] = {{cells::kTxFileErrors, "  1"},
               {cells::kPasswordErrors, "  1"},
               {cells::kPollingErrors, "   1"}};
  for (const Shown& c : shown) {
    EXPECT_EQ(cellOf(h.screen, c.cell), c.text) << c.cell.row << "," << c.cell.column;
    EXPECT_EQ(inkOf(h.screen, c.cell), makeAttribute(12, 0)) << c.cell.row << "," << c.cell.column;
  }
  // The red is for the counters only; whatever is written next must find the normal colour in
  // force again.
  EXPECT_EQ(h.screen.attribute(), makeAttribute(2, 0));
}

TEST(SessionLines, SessionWordNamesTheOneKindWordThreeCanMake) {
  // The near misses matter because sessionWord goes by length first: "Events" has six letters and
  // is compared with "SysOp:" alone, "Rcvd," has five and never meets the four-letter words, and
  // "RINGING" runs through the whole chain of long words. Case counts as well, so "to" is Other.
  struct Case {
    const char* word;
    SessionWord kind;
  } cases[] = {
      {"To", SessionWord::To},           {"From", SessionWord::From},
      {"RING", SessionWord::Ring},       {"Rcvd", SessionWord::Rcvd},
      {"Sent", SessionWord::Sent},       {"AKA:", SessionWord::Aka},
      {"Event", SessionWord::Event},     {"FREQ:", SessionWord::Freq},
      {"SysOp:", SessionWord::SysOp},    {"Calling", SessionWord::Calling},
      {"Session", SessionWord::Session}, {"Password", SessionWord::Password},
      {"Unexpected", SessionWord::Unexpected},
      {"Terminating", SessionWord::Terminating},
      {"", SessionWord::Other},          {"to", SessionWord::Other},
      {"RINGING", SessionWord::Other},   {"Rcvd,", SessionWord::Other},
      {"Send", SessionWord::Other},      {"AKA", SessionWord::Other},
      {"Fro", SessionWord::Other},       {"RIN", SessionWord::Other},
      {"Events", SessionWord::Other},    {"SysOp", SessionWord::Other},
      {"FREQ", SessionWord::Other},      {"Sessions", SessionWord::Other},
      {"Connected", SessionWord::Other}, {"CONNECT", SessionWord::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SessionLines::sessionWord(c.word), c.kind) << c.word;
  }
}

TEST(SessionLines, InterruptingLines) {
  struct Case {
    const char* line;
    // The three signs are looked for in the whole line, time stamp included. That is why the case
    // without a colon has to write its time as 12.00.00. Only the first of each sign counts: a
    // comma in column 1 spoils the line even though another stands after the name. The bare
    // "Event" has an empty word 4, which the size test must catch before the second character is
    // read.
    bool interrupts;
  } cases[] = {
      {"+ 12:00:00  Calling Some BBS, 2:123/456 (555-1234)", true},
      {"+ 12:00:00  Calling Some BBS 2:123/456", false},  // no comma
      {"+ 12:00:00  Calling Some BBS, Town", false},      // no slash
      {"+ 12.00.00  Calling Some BBS, 2/456", false},     // no colon
      {", 12:00:00  Calling Some BBS, 2:123/456", false},  // comma in column 1
      {"/ 12:00:00  Calling Some BBS, 2:123/456", false},  // slash in column 1
      {"+ 12:00:00  RING", true},
      {"= 12:00:00  RING", false},
      {"----------  Tue 02 Jan 96, FD 2.20.mL", true},
      {"+ 12:00:00  Event A-MAIL begins", true},
      {"+ 12:00:00  Event A begins", false},
      {"+ 12:00:00  Event", false},
      {"+ 12:00:00  From 2:123/456, 1:23, 45", false},
  };
  for (const Case& c : cases) {
    LineWords line;
    line.assign(c.line);
    EXPECT_EQ(SessionLines::interrupts(line, SessionLines::sessionWord(line.word(3))),
              c.interrupts)
        << c.line;
  }
}

TEST(SessionLines, OnlineTimesAddUpInMinutesAndSeconds) {
  struct Case {
    std::vector<const char*> words;
    // Minutes and seconds. The seconds are read from the last three characters of the word, the
    // minutes from the whole word up to the colon: "1:23," gives "23," and 1. 0:40 and 0:35 add up
    // to 75 seconds and are carried to 1:15. 99999999 has no exact float and becomes 1e8; its cell
    // is not compared.
    float major, minor;
    const char* cell;
  } cases[] = {
      {{"1:23,"}, 1, 23, "  1:23"},
      {{"1:23,", "1:23,"}, 2, 46, "  2:46"},
      {{"0:40,", "0:35,"}, 1, 15, "  1:15"},
      {{"12:05,"}, 12, 5, " 12:05"},
      {{"0:59,"}, 0, 59, "  0:59"},
      {{"0:59,", "0:01,"}, 1, 0, "  1:00"},
      {{"150:00,"}, 150, 0, "150:00"},
      {{"7"}, 7, 7, "  7:07"},      // minutes and seconds both read 7
      {{"0:07"}, 0, 0, "  0:00"},   // no separator: the seconds read ":07"
      {{"99999999:00,"}, 1e8f, 0, nullptr},  // carried at once, not minute by minute
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    std::string log;
    for (const char* word : c.words) {
      log += std::string("+ 12:05:00  From 2:123/456, ") + word + " 45\r\n";
    }
    start(h, log);
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      SessionLines::onlineTime(h.analysis, CallSide::Incoming);
      // Each word has a log line of its own, and there is none to read after the last.
      if (i + 1 < c.words.size()) h.next();
    }
    EXPECT_EQ(h.state.stats.pollerOnlineMajor, c.major) << c.words[0];
    EXPECT_EQ(h.state.stats.pollerOnlineMinor, c.minor) << c.words[0];
    if (c.cell != nullptr) {
      EXPECT_EQ(cellOf(h.screen, cells::kPollerOnline), c.cell) << c.words[0];
    }
  }
}

TEST(SessionLines, PollEndedAbnormallyPadsTheTimeStamp) {
  struct Case {
    const char* time;
    // The time stamp is set right in 11 columns: three blanks before "12:00:00", four before
    // "9:05:00". One of 12 characters is kept whole and follows the date without a blank.
    const char* row;
  } cases[] = {
      {"12:00:00", "Mon 01 Jan 96,   12:00:00  > Poll ended abnormally! <"},
      {"9:05:00", "Mon 01 Jan 96,    9:05:00  > Poll ended abnormally! <"},
      {"123456789012", "Mon 01 Jan 96,123456789012  > Poll ended abnormally! <"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    start(h, crlf({"+ 12:00:00  RING"}));
    h.state.logClock.lastTimeStamp = c.time;
    h.screen.locate(24, 1);
    // Fills the row so that leftovers would show: the message must blank everything behind it up
    // to column 80, and do so in the normal colour, as the check of the last column demands.
    h.screen.write(std::string(80, 'x'));
    SessionLines::pollEndedAbnormally(h.analysis);
    const std::string row = c.row;
    EXPECT_EQ(h.rowText(24), row + std::string(80 - row.size(), ' ')) << c.time;
    EXPECT_EQ(h.screen.attrAt(24, 1), makeAttribute(12, 0));
    EXPECT_EQ(h.screen.attrAt(24, 80), makeAttribute(2, 0));
    // The report line is a fixed text without date or time, so it is the same in each case.
    EXPECT_EQ(h.report(), "              ERROR: > Poll ended abnormally! <\r\n");
  }
}

}  // namespace
}  // namespace talmor
