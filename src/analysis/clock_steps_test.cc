/*
 * Runs the day-line, time-stamp and toss-timing steps on short logs and checks the report, the
 * clock record and the window rows they leave. For the first two steps readAll() stands in for the
 * main loop and goes to the end of the log. The toss tests read the "Mail received" line
 * themselves and let tossTiming() read on from there.
 */
#include "analysis/clock_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

// Reads every line of `log` through the reader and runs the day-separator
// and time-stamp steps on it, as the main loop does.
void readAll(AnalysisHarness& h, std::string_view log) {
  h.openLog(log);
  try {
    // The loop ends only by an exception: EndOfLog from the reader is the normal end, while a
    // Failure passes on and fails the test.
    for (;;) {
      h.next();
      daySeparatorStep(h.analysis);
      timeStampStep(h.analysis);
    }
  } catch (const EndOfLog&) {
  }
}

// The third line has two blanks after "Mon", but the date is joined from words with single blanks,
// so it equals the first date and is not written again. The report gets the whole day line, hence
// the "first" at its end.
TEST(LogClock, DayLinesGoIntoTheReportOncePerDate) {
  AnalysisHarness h;
  readAll(h, crlf({
                 "----------  Mon 01 Jan 96, FD 2.12 first",
                 "+ 12:00:00  Something",
                 "----------  Mon  01 Jan 96, FD 2.12",
                 "----------  Tue 02 Jan 96, FD 2.12",
             }));
  EXPECT_EQ(h.report(), crlf({"", "----------  Mon 01 Jan 96, FD 2.12 first", "",
                              "----------  Tue 02 Jan 96, FD 2.12"}));
  EXPECT_EQ(h.state.logClock.firstDate, "Mon 01 Jan 96,");
  EXPECT_EQ(h.state.logClock.currentDate, "Tue 02 Jan 96,");
  // The date has 14 characters and columns 12 to 26 are 15 cells, so one blank follows it.
  EXPECT_EQ(h.rowText(23, 12, 26), "Mon 01 Jan 96, ");
}

TEST(LogClock, FirstDateClearsTheStatusRow) {
  AnalysisHarness h;
  h.screen.locate(24, 1);
  h.screen.write("old message");
  readAll(h, crlf({"----------  Mon 01 Jan 96, FD 2.12"}));
  EXPECT_EQ(h.rowText(24), std::string(80, ' '));
  EXPECT_EQ(h.screen.attrAt(24, 1), makeAttribute(14, 0));
  EXPECT_EQ(h.screen.attrAt(23, 12), makeAttribute(14, 0));
}

// The leading "0" of a one-digit hour belongs to the window only: the clock record keeps "9:05:00"
// as the log has it.
TEST(LogClock, FirstTimeStampOnRow23) {
  struct Case {
    const char* stamp;
    const char* shown;
  } cases[] = {{"12:00:05", "12:00:05"}, {"9:05:00", "09:05:00"}};
  for (const Case& c : cases) {
    AnalysisHarness h;
    readAll(h, crlf({"  no time here", std::string("+ ") + c.stamp + "  First",
                     "+ 13:00:00  Later"}));
    EXPECT_EQ(h.state.logClock.firstTimeStamp, c.stamp);
    // The later stamp moves the last time stamp but leaves the first one, in the record and on row
    // 23.
    EXPECT_EQ(h.state.logClock.lastTimeStamp, "13:00:00");
    EXPECT_EQ(h.rowText(23, 27, 34), c.shown);
    EXPECT_EQ(h.rowText(23, 45, 60), "Processing line:");
    EXPECT_EQ(h.screen.attrAt(23, 45), makeAttribute(14, 0));
  }
}

// Each time stamp keeps the date current when it was read: a time before
// the first day line has none, and a day line after the last time stamp
// does not move that stamp's date.
TEST(LogClock, TimeStampsKeepTheirDates) {
  const struct {
    std::vector<std::string> lines;
    const char* firstTimeDate;
    const char* lastTimeDate;
  } cases[] = {
      {{"----------  Mon 01 Jan 96, FD", "+ 0:10:00  First", "+ 1:00:00  Last"},
       "Mon 01 Jan 96,", "Mon 01 Jan 96,"},
      {{"+ 23:50:00  Before any day line", "----------  Tue 02 Jan 96, FD", "+ 0:10:00  Next"},
       "", "Tue 02 Jan 96,"},
      {{"----------  Mon 01 Jan 96, FD", "+ 23:59:00  Last", "----------  Tue 02 Jan 96, FD"},
       "Mon 01 Jan 96,", "Mon 01 Jan 96,"},
      // The same stamp again after a day line is the new day's.
      {{"----------  Mon 01 Jan 96, FD", "+ 1:00:00  One", "----------  Tue 02 Jan 96, FD",
        "+ 1:00:00  Two", "  no time"},
       "Mon 01 Jan 96,", "Tue 02 Jan 96,"},
      {{"+ 1:00:00  No day line"}, "", ""},
  };
  for (const auto& c : cases) {
    AnalysisHarness h;
    std::string log;
    for (const std::string& line : c.lines) log += line + "\r\n";
    readAll(h, log);
    const LogClock& clock = h.state.logClock;
    EXPECT_EQ(clock.firstTimeDate, c.firstTimeDate) << log;
    EXPECT_EQ(clock.lastTimeDate, c.lastTimeDate) << log;
  }
}

// The second case passes midnight: 90 - 86340 = -86250 seconds, plus 86400 is 150, written as
// 2:30. In the last case "xx" is no time stamp, so the start is blank and counts as 0 seconds,
// which makes the toss 9 seconds long.
TEST(LogClock, TossTiming) {
  struct Case {
    std::vector<std::string> lines;  // the "Mail received" line comes first
    const char* toss;
  } cases[] = {
      {{"= 12:00:10  Mail received, errorlevel=3", "  nothing", "+ 12:03:15  next"},
       "3:05, (12:00:10 - 12:03:15)"},
      {{"= 23:59:00  Mail received, errorlevel=3", "+ 00:01:30  next"},
       "2:30, (23:59:00 - 00:01:30)"},
      {{"= 12:00:00  Mail received, errorlevel=3", "+ 12:00:07  next"},
       "0:07, (12:00:00 - 12:00:07)"},
      {{"= 9:05:00  Mail received, errorlevel=3", "+ 9:15:59  next"},
       "10:59, (09:05:00 - 09:15:59)"},
      {{"= xx  Mail received, errorlevel=3", "= 00:00:09  next"}, "0:09, ( - 00:00:09)"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    std::string log;
    for (const std::string& line : c.lines) log += line + "\r\n";
    h.openLog(log);
    h.next();
    // tossTiming() takes its start from the clock's last time stamp, so the stamp of the "Mail
    // received" line has to be kept before it.
    timeStampStep(h.analysis);
    h.reader.unread();  // a line handed back by a call analysis
    tossTiming(h.analysis);
    EXPECT_EQ(h.report(), crlf({std::string(21, ' ') + "Toss:   " + c.toss}))
        << c.lines.front();
    EXPECT_EQ(h.line().word(3), "next");
    // The end time is put back into word 2 with its leading "0", so "9:15:59" too has 8 characters
    // here.
    EXPECT_EQ(h.line().word(2).size(), 8u);
    // The lines read by the toss timing must not use up the handed-back mark, because the next
    // pass still has to examine the end line.
    EXPECT_TRUE(h.reader.handedBack());
  }
}

// The end line is looked for before the first write, so a log that ends too early leaves not even
// the "Toss:" label in the report.
TEST(LogClock, TossWithoutAnEndLineWritesNothing) {
  AnalysisHarness h;
  h.openLog(crlf({"= 12:00:10  Mail received, errorlevel=3", "  no time"}));
  h.next();
  EXPECT_THROW(tossTiming(h.analysis), EndOfLog);
  EXPECT_EQ(h.report(), "");
}

}  // namespace
}  // namespace talmor
