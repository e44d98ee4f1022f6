/*
 * Runs sample lines through BinkdLine::parse() and dateOf(), which share one check of the frame
 * and so must accept and refuse the same texts and agree on month and day. Further tests cover the
 * keys made from IDs and the month names in both directions. The parsed parts are views, so the
 * texts given must outlive the line that is checked.
 */
#include "binkd/binkd_line.h"

#include <gtest/gtest.h>

#include <string>

namespace talmor {
namespace {

TEST(BinkdLine, ReadsTheFrameOfEachLevel) {
  struct Case {
    std::string text;
    char level;
    // Here second is the second of the day: 11:41:06 is 11 * 3600 + 41 * 60 + 6 = 42066.
    int day, month, second;
    std::string id, message;
  };
  // The parser looks for the bracket in the 16 characters after the opening one, then by memchr. A
  // 15-digit ID has its bracket as the 16th, still in the first look; with 16 digits it is the
  // 17th and falls to memchr.
  const Case cases[] = {
      {"+ 25 Dec 11:41:06 [1271] addr: 2:1/2@fidonet", '+', 25, 12, 42066, "1271",
       "addr: 2:1/2@fidonet"},
      {"  01 Jan 00:00:00 [28539] BEGIN, binkd/1.1a-115/Linux", ' ', 1, 1, 0, "28539",
       "BEGIN, binkd/1.1a-115/Linux"},
      {"? 09 Feb 23:59:59 [7] recv: connection closed by foreign host", '?', 9, 2, 86399, "7",
       "recv: connection closed by foreign host"},
      {"- 30 Jun 12:00:00 [3984] SYS ", '-', 30, 6, 43200, "3984", "SYS "},
      {"! 15 Aug 01:02:03 [tid 12] fatal", '!', 15, 8, 3723, "tid 12", "fatal"},
      {"+ 31 Dec 10:00:00 [201]", '+', 31, 12, 36000, "201", ""},
      // IDs of every length about the first ones looked at, and longer.
      {"+ 31 Dec 10:00:00 [123456789012345] x", '+', 31, 12, 36000, "123456789012345", "x"},
      {"+ 31 Dec 10:00:00 [1234567890123456] x", '+', 31, 12, 36000, "1234567890123456", "x"},
      {"+ 31 Dec 10:00:00 [12345678901234567] x", '+', 31, 12, 36000, "12345678901234567", "x"},
      {"+ 31 Dec 10:00:00 [thread 0x7f3a9c0012345678] x", '+', 31, 12, 36000,
       "thread 0x7f3a9c0012345678", "x"},
      {"+ 31 Dec 10:00:00 [1234567890123456]", '+', 31, 12, 36000, "1234567890123456", ""},
  };
  for (const Case& c : cases) {
    BinkdLine line;
    // An assertion, because the fields below mean nothing once parsing has failed.
    ASSERT_TRUE(BinkdLine::parse(c.text, line)) << c.text;
    EXPECT_EQ(line.level, c.level) << c.text;
    EXPECT_EQ(line.day, c.day) << c.text;
    EXPECT_EQ(line.month, c.month) << c.text;
    EXPECT_EQ(line.secondOfDay, c.second) << c.text;
    EXPECT_EQ(line.id, c.id) << c.text;
    EXPECT_EQ(line.text, c.message) << c.text;
    EXPECT_EQ(line.time, c.text.substr(9, 8)) << c.text;
    // The date alone, as the first look at a file takes it.
    int month = 0, day = 0;
    ASSERT_TRUE(BinkdLine::dateOf(c.text, month, day)) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
  }
}

TEST(BinkdLine, RefusesWhatIsNotTheFrame) {
  // The last text needs its length of 23 given, or the string would end at the zero byte. That
  // byte stands where a digit belongs and differs from '0' by 48, more than the 9 allowed.
  const std::string cases[] = {
      "",
      "----------  Mon 01 Jan 96, FD 2.20.mL",
      "+  0:09:31  Begin, FrontDoor 2.20.mL, Task 1",
      "+ 25 Dex 11:41:06 [1271] addr: 2:1/2",   // no month
      "+ 32 Dec 11:41:06 [1271] addr: 2:1/2",   // no day
      "+ 25 Dec 24:00:00 [1271] addr: 2:1/2",   // no hour
      "+ 25 Dec 11:41 [1271] addr",             // the console form
      "+ 25 Dec 11:41:06 [] addr: 2:1/2",       // no ID
      "+ 25 Dec 11:41:06 [1271 addr: 2:1/2",    // no closing bracket
      "+ 25 Dec 11:41:06 [1234567890123456",    // none after a long ID
      "+ 25 Dec 11:41:06 [123456789012345",
      "+ 25 Dec 11:41:06 1271 addr: 2:1/2 xxx", // no brackets
      std::string("+ 25 Dec 1\0:41:06 [1] x", 23),
  };
  for (const std::string& text : cases) {
    BinkdLine line;
    // Only the result is checked, as a refused line may be partly filled.
    EXPECT_FALSE(BinkdLine::parse(text, line)) << text;
    int month = 0, day = 0;
    EXPECT_FALSE(BinkdLine::dateOf(text, month, day)) << text;
  }
}

TEST(BinkdLine, IdsAreKeysThatTellThemApart) {
  // a and c share an ID but differ in time and text, so their keys must be equal. The key of d is
  // a hash with its top bit set, which the plain number 1271 has not.
  BinkdLine a, b, c, d;
  ASSERT_TRUE(BinkdLine::parse("+ 25 Dec 11:41:06 [1271] x", a));
  ASSERT_TRUE(BinkdLine::parse("+ 25 Dec 11:41:06 [1272] x", b));
  ASSERT_TRUE(BinkdLine::parse("+ 25 Dec 11:41:07 [1271] y", c));
  ASSERT_TRUE(BinkdLine::parse("+ 25 Dec 11:41:07 [t1271] y", d));
  EXPECT_EQ(a.idKey, c.idKey);
  EXPECT_NE(a.idKey, b.idKey);
  EXPECT_NE(a.idKey, d.idKey);
}

TEST(BinkdLine, MonthNamesBothWays) {
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(BinkdLine::monthOf(BinkdLine::monthName(month)), month);
  }
  EXPECT_EQ(BinkdLine::monthOf("dec"), 0);
  // Names of a wrong length are refused before their letters are looked at; the others differ from
  // a month in one letter or in case.
  for (const char* name : {"", "De", "Decc", "Jum", "Jux", "Mac", "Aug ", "aug", "JAN", "Sept"}) {
    EXPECT_EQ(BinkdLine::monthOf(name), 0) << name;
  }
  EXPECT_EQ(BinkdLine::monthName(13), "???");
}

}  // namespace
}  // namespace talmor
