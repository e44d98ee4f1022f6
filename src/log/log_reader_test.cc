#include "log/log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

using Heard = HeardLines::Line;

TEST(LogReader, TheCurrentLineOutlivesARefill) {
  // The main loop asks for the end of the log while a line is pending; when
  // that look refills the buffer the line lies in, the line stays as it was.
  const std::size_t size = InputFile::kDefaultBufferSize;
  const std::string pending = "+ 12:00:00  RING and more words";
  std::string log = std::string(size - pending.size() - 2, 'x') + "\n" + pending + "\n";
  // Enough after it that the refill overwrites the whole buffer.
  for (std::size_t i = 0; i < size / 100 + 1; ++i) log += std::string(99, 'y') + "\n";
  LogHarness h(log);
  h.next();
  h.next();
  LineWords& line = h.line();
  ASSERT_EQ(line.text(), pending);
  EXPECT_EQ(line.word(2), "12:00:00");
  EXPECT_FALSE(h.reader.atEnd());
  EXPECT_EQ(line.text(), pending);
  EXPECT_EQ(line.word(2), "12:00:00");
  EXPECT_EQ(line.word(3), "RING");
  EXPECT_EQ(line.word(6), "words");
  h.next();
  EXPECT_EQ(line.text(), std::string(99, 'y'));
  ASSERT_EQ(h.heard.lines.size(), 3U);
  EXPECT_EQ(h.heard.lines[1], (Heard{2, pending, false}));
}

const std::string kDay1 = "----------  Mon 01 Jan 96, FD 2.20.mL";
const std::string kDay2 = "----------  Tue 02 Jan 96, FD 2.20.mL";
const std::string kDay3 = "----------  Wed 03 Jan 96, FD 2.20.mL";

TEST(LogReader, EveryLineIsHeardAndForeignSectionsArePassedOver) {
  // A day line whose word 6 is not "FD" opens a foreign section, which the
  // next day line with "FD" closes: its lines are heard as foreign and not
  // handed out, and the counter counts them.
  const std::string foreignDay = "----------  Mon 01 Jan 96, BT 1.0";
  LogHarness h(crlf({kDay1, "+  1:00:00  one", foreignDay, "+  1:30:00  inside", kDay2,
                     "+  2:00:00  two"}));
  EXPECT_EQ(h.readAll(), (std::vector<std::string>{kDay1, "+  1:00:00  one", kDay2,
                                                   "+  2:00:00  two"}));
  EXPECT_EQ(h.heard.lines, (std::vector<Heard>{{1, kDay1, false},
                                               {2, "+  1:00:00  one", false},
                                               {3, foreignDay, true},
                                               {4, "+  1:30:00  inside", true},
                                               {5, kDay2, false},
                                               {6, "+  2:00:00  two", false}}));
  EXPECT_TRUE(h.heard.counted.empty());
  EXPECT_FALSE(h.reader.skipping());
  // The end of the log: the counter moves on without a line.
  EXPECT_THROW(h.next(), EndOfLog);
  EXPECT_EQ(h.reader.lineCounter(), 7);
  EXPECT_EQ(h.heard.counted, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(h.heard.stops, 0);
}

TEST(LogReader, EscEndsTheReadingBeforeTheNextLine) {
  LogHarness h(crlf({"+  1:00:00  one", "+  2:00:00  two"}));
  h.next();
  h.console.pollKeys = {kEscape};
  EXPECT_THROW(h.next(), Aborted);
  EXPECT_EQ(h.heard.stops, 1);
  EXPECT_EQ(h.heard.lines.size(), 1U);
  EXPECT_TRUE(h.heard.counted.empty());
  EXPECT_EQ(h.reader.lineCounter(), 1);
  EXPECT_EQ(h.line().text(), "+  1:00:00  one");
}

TEST(LogReader, APeriodsPartIsReadAsIfItWereTheLog) {
  const DayNumber second = *dayNumberOf(1996, 1, 2);
  const std::string log = crlf({"+  0:00:01  before any day", kDay1, "+  1:00:00  one", kDay2,
                                "+  2:00:00  two", kDay3, "+  3:00:00  three"});
  LogHarness h(log);
  h.reader.limitTo(second, second);
  EXPECT_TRUE(h.reader.beforePart());
  EXPECT_EQ(h.readAll(), (std::vector<std::string>{kDay2, "+  2:00:00  two"}));
  // Counted as in a log of those two lines; the three before passed over.
  EXPECT_EQ(h.reader.lineCounter(), 2);
  EXPECT_FALSE(h.reader.beforePart());
  EXPECT_EQ(h.reader.linesPassedOver(), 3U);
  EXPECT_EQ(h.reader.partStart(), log.find(kDay2));
  // The lines passed over were not heard of.
  EXPECT_EQ(h.heard.lines, (std::vector<Heard>{{1, kDay2, false}, {2, "+  2:00:00  two", false}}));
  // The part ended at the day after it, which is still to be read there.
  EXPECT_TRUE(h.reader.atEnd());
  EXPECT_EQ(h.reader.position(), log.find(kDay3));
  EXPECT_THROW(h.next(), EndOfLog);
  EXPECT_EQ(h.reader.lineCounter(), 3);
  EXPECT_EQ(h.heard.counted, (std::vector<std::int32_t>{3}));
}

TEST(LogReader, APartThatBeginsOnALaterDayOrNever) {
  // No day line of the first day: the part begins at the next one.
  const DayNumber second = *dayNumberOf(1996, 1, 2);
  LogHarness h(crlf({kDay1, "+  1:00:00  one", kDay3, "+  3:00:00  three"}));
  h.reader.limitTo(second, std::nullopt);
  EXPECT_EQ(h.readAll(), (std::vector<std::string>{kDay3, "+  3:00:00  three"}));
  EXPECT_EQ(h.reader.linesPassedOver(), 2U);
  // None at all: the log is at its end before the part began, and nothing
  // was counted.
  LogHarness none(crlf({kDay1, "+  1:00:00  one"}));
  none.reader.limitTo(second, std::nullopt);
  EXPECT_TRUE(none.reader.atEnd());
  EXPECT_TRUE(none.reader.beforePart());
  EXPECT_EQ(none.reader.lineCounter(), 0);
  EXPECT_EQ(none.reader.linesPassedOver(), 2U);
  EXPECT_TRUE(none.heard.lines.empty());
  // Without a first day only the end is limited: the lines before the
  // first day line are part of it.
  LogHarness until(crlf({"+  0:00:01  before any day", kDay1, kDay2, "+  2:00:00  two"}));
  until.reader.limitTo(std::nullopt, *dayNumberOf(1996, 1, 1));
  EXPECT_EQ(until.readAll(), (std::vector<std::string>{"+  0:00:01  before any day", kDay1}));
}

}  // namespace
}  // namespace talmor
