#include "log/log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_harness.h"

namespace talmor {
namespace {

TEST(LogReader, TheCurrentLineOutlivesARefill) {
  // The main loop asks for the end of the log while a line is pending; when
  // that look refills the buffer the line lies in, the line stays as it was.
  const std::size_t size = InputFile::kDefaultBufferSize;
  const std::string pending = "+ 12:00:00  RING and more words";
  std::string log = std::string(size - pending.size() - 2, 'x') + "\n" + pending + "\n";
  // Enough after it that the refill overwrites the whole buffer.
  for (std::size_t i = 0; i < size / 100 + 1; ++i) log += std::string(99, 'y') + "\n";
  RunHarness h;
  h.openLog(log);
  h.next();
  h.next();
  LineWords& line = h.run.line();
  ASSERT_EQ(line.text(), pending);
  EXPECT_EQ(line.word(2), "12:00:00");
  EXPECT_FALSE(h.run.reader.atEnd());
  EXPECT_EQ(line.text(), pending);
  EXPECT_EQ(line.word(2), "12:00:00");
  EXPECT_EQ(line.word(3), "RING");
  EXPECT_EQ(line.word(6), "words");
  h.next();
  EXPECT_EQ(line.text(), std::string(99, 'y'));
}


// The lines of the part that a reading limited by limitTo() hands out, up
// to the end of the log.
std::vector<std::string> readAll(RunHarness& h) {
  std::vector<std::string> lines;
  while (!h.run.reader.atEnd()) {
    h.next();
    lines.emplace_back(h.run.line().text());
  }
  return lines;
}

const std::string kDay1 = "----------  Mon 01 Jan 96, FD 2.20.mL";
const std::string kDay2 = "----------  Tue 02 Jan 96, FD 2.20.mL";
const std::string kDay3 = "----------  Wed 03 Jan 96, FD 2.20.mL";

TEST(LogReader, APeriodsPartIsReadAsIfItWereTheLog) {
  const DayNumber second = *dayNumberOf(1996, 1, 2);
  const std::string log = crlf({"+  0:00:01  before any day", kDay1, "+  1:00:00  one", kDay2,
                                "+  2:00:00  two", kDay3, "+  3:00:00  three"});
  RunHarness h;
  h.openLog(log);
  h.run.reader.limitTo(second, second);
  EXPECT_TRUE(h.run.reader.beforePart());
  EXPECT_EQ(readAll(h), (std::vector<std::string>{kDay2, "+  2:00:00  two"}));
  // Counted as in a log of those two lines; the three before passed over.
  EXPECT_EQ(h.run.reader.lineCounter(), 2);
  EXPECT_FALSE(h.run.reader.beforePart());
  EXPECT_EQ(h.run.reader.linesPassedOver(), 3U);
  EXPECT_EQ(h.run.reader.partStart(), log.find(kDay2));
  // The part ended at the day after it, which is still to be read there.
  EXPECT_TRUE(h.run.reader.atEnd());
  EXPECT_EQ(h.run.reader.position(), log.find(kDay3));
  EXPECT_THROW(h.next(), EndOfLog);
  EXPECT_EQ(h.run.reader.lineCounter(), 3);
}

TEST(LogReader, APartThatBeginsOnALaterDayOrNever) {
  // No day line of the first day: the part begins at the next one.
  const DayNumber second = *dayNumberOf(1996, 1, 2);
  RunHarness h;
  h.openLog(crlf({kDay1, "+  1:00:00  one", kDay3, "+  3:00:00  three"}));
  h.run.reader.limitTo(second, std::nullopt);
  EXPECT_EQ(readAll(h), (std::vector<std::string>{kDay3, "+  3:00:00  three"}));
  EXPECT_EQ(h.run.reader.linesPassedOver(), 2U);
  // None at all: the log is at its end before the part began, and nothing
  // was counted.
  RunHarness none;
  none.openLog(crlf({kDay1, "+  1:00:00  one"}));
  none.run.reader.limitTo(second, std::nullopt);
  EXPECT_TRUE(none.run.reader.atEnd());
  EXPECT_TRUE(none.run.reader.beforePart());
  EXPECT_EQ(none.run.reader.lineCounter(), 0);
  EXPECT_EQ(none.run.reader.linesPassedOver(), 2U);
  // Without a first day only the end is limited: the lines before the
  // first day line are part of it.
  RunHarness until;
  until.openLog(crlf({"+  0:00:01  before any day", kDay1, kDay2, "+  2:00:00  two"}));
  until.run.reader.limitTo(std::nullopt, *dayNumberOf(1996, 1, 1));
  EXPECT_EQ(readAll(until), (std::vector<std::string>{"+  0:00:01  before any day", kDay1}));
}

}  // namespace
}  // namespace talmor
