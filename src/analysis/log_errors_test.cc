/*
 * Reads short logs line by line and checks what an error or note line does to the report, the
 * counter, the screen and the console. The tests do not call LogErrors directly: reading a line
 * with next() reaches handle() through LineSteps, so the call state, flags and keys must be set
 * before that. Each case has its own harness, as keys and counters act on later lines.
 */
#include "analysis/log_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/run_end.h"
#include "screen/cell_reading.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

constexpr const char* kDate = "Mon 01 Jan 96,";

// Error lines are handled outside a call and get an empty line first; notes are handled in and out
// of a call without one. A mark glued to other text is no mark, and "FREQ:" notes are passed over.
TEST(LogErrors, ErrorAndNoteLines) {
  struct Case {
    const char* line;
    int inCall;
    const char* reported;  // "" when the line is not handled
    bool emptyLineFirst;
  } cases[] = {
      {"! 12:00:00  Modem not responding", 0, "! 12:00:00    ERROR: Modem not responding", true},
      {"? 12:00:00  Odd", 0, "? 12:00:00    ERROR: Odd", true},
      {"!", 0, "!  ERROR: ", true},
      {"! 12:00:00  Inside", -1, "", false},
      {"!12:00:00 glued", 0, "", false},
      {"!! 12:00:00  doubled", 0, "", false},
      {"% 12:00:00  Outside note", 0, "% 12:00:00     Note: Outside note", false},
      {"% 12:00:00  Inside note", -1, "               Note: Inside note", false},
      {"% 12:00:00  FREQ: FILES", 0, "", false},
      {"% 12:00:00  FREQ: FILES", -1, "", false},
      {"% 1:0", 0, "% 1:0   Note: ", false},
      {"+ 12:00:00  Fine", 0, "", false},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    h.state.logClock.currentDate = kDate;
    h.openLog(crlf({c.line}));
    h.state.call.inCall = c.inCall;
    h.next();
    // An empty `reported` means the line must leave report, counter, console and message row
    // untouched.
    const bool handled = *c.reported != '\0';
    std::string expected;
    if (handled) expected = crlf({c.reported});
    if (c.emptyLineFirst) expected.insert(0, "\r\n");
    EXPECT_EQ(h.report(), expected) << c.line;
    EXPECT_EQ(h.state.stats.otherErrors, handled ? 1.0f : 0.0f) << c.line;
    EXPECT_EQ(h.console.bells, handled ? 1 : 0) << c.line;
    EXPECT_EQ(h.console.waits, handled ? 1 : 0) << c.line;
    if (handled) {
      const std::string status = std::string(kDate) + " " + c.line;
      EXPECT_EQ(h.rowText(24), status + std::string(80 - status.size(), ' ')) << c.line;
      EXPECT_EQ(h.screen.attrAt(24, 1), makeAttribute(12, 0));
      EXPECT_EQ(h.screen.attrAt(24, 80), makeAttribute(12, 0));
      EXPECT_EQ(cellOf(h.screen, cells::kOtherErrors), "  1");
      EXPECT_EQ(inkOf(h.screen, cells::kOtherErrors), makeAttribute(12, 0));
      EXPECT_EQ(h.screen.attribute(), makeAttribute(7, 0));  // after the pause
    } else {
      EXPECT_EQ(h.rowText(24), std::string(80, ' ')) << c.line;
    }
  }
}

TEST(LogErrors, StatusRowShowsTheFirst65Characters) {
  AnalysisHarness h;
  // 75 characters: 12 before the text, 60 x's and "END". The first 65 keep 53 x's, and with the
  // 14-character date and a blank they fill the 80 columns exactly.
  const std::string line = "! 12:00:00  " + std::string(60, 'x') + "END";
  h.state.logClock.currentDate = kDate;
  h.openLog(crlf({line}));
  h.next();
  const std::string status = std::string(kDate) + " " + line.substr(0, 65);
  EXPECT_EQ(h.rowText(24), status);
}

TEST(LogErrors, WithoutBeepAndPause) {
  AnalysisHarness h;
  h.beepFlag = 0;
  h.pauseFlag = 0;
  h.openLog(crlf({"! 12:00:00  One", "% 12:00:01  Two"}));
  h.next();
  h.next();
  EXPECT_EQ(h.console.bells, 0);
  EXPECT_EQ(h.console.waits, 0);
  EXPECT_EQ(h.state.stats.otherErrors, 2.0f);
  EXPECT_EQ(cellOf(h.screen, cells::kOtherErrors), "  2");
  EXPECT_EQ(h.screen.attribute(), makeAttribute(12, 0));  // no pause ran
  // No date was set here, so the message starts with the blank that separates date and line.
  EXPECT_EQ(h.rowText(24, 1, 20), " % 12:00:01  Two    ");
}

// The one key answers the first pause: 'p' stops later pauses and bells, 'b' stops the bells
// alone, and 'x' changes nothing. Counting goes on in each case.
TEST(LogErrors, KeysAtThePauseChangeTheRestOfTheRun) {
  struct Case {
    int key;
    int bells;
    int waits;
  } cases[] = {{'p', 1, 1}, {'b', 1, 3}, {'x', 3, 3}};
  for (const Case& c : cases) {
    AnalysisHarness h;
    h.console.waitKeys = {c.key};
    h.openLog(crlf({"! 12:00:00  One", "? 12:00:01  Two", "% 12:00:02  Three"}));
    h.next();
    h.next();
    h.next();
    EXPECT_EQ(h.console.bells, c.bells) << c.key;
    EXPECT_EQ(h.console.waits, c.waits) << c.key;
    EXPECT_EQ(h.state.stats.otherErrors, 3.0f) << c.key;
  }
}

TEST(LogErrors, EscAtThePauseEndsTheReading) {
  AnalysisHarness h;
  h.console.waitKeys = {kEscape};
  h.openLog(crlf({"+ 12:00:00  Fine", "! 12:00:01  Broken", "! 12:00:02  Never"}));
  h.next();
  EXPECT_THROW(h.next(), Aborted);
  EXPECT_EQ(h.rowText(24, 72, 80), " ABORTED!");
  // The error line is in the report because it is written before the alert, and the third line is
  // never reached.
  EXPECT_EQ(h.report(), crlf({"", "! 12:00:01    ERROR: Broken"}));
}

}  // namespace
}  // namespace talmor
