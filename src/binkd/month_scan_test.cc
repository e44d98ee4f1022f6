#include "binkd/month_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "binkd/binkd_line.h"
#include "binkd/log_year.h"
#include "support/temp_directory.h"

namespace talmor {
namespace {

struct Scanned {
  bool any;
  int wraps, lastMonth, lastDay;
};

Scanned scanFile(const std::string& path, std::uint64_t leastPiece) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  YearScan scan;
  scanMonths(fd, scan, leastPiece);
  ::close(fd);
  return {scan.any(), scan.wraps(), scan.lastMonth(), scan.lastDay()};
}

// A log of framed lines over hundreds of New Years, with lines between them
// that have no frame (some nearly), every kind of line end and a last
// line without one; scanned whole and in pieces cut at every offset
// within a line, the dates seen are those of the framed lines in order.
TEST(MonthScan, TheFramedLinesDatesInOrderWholeOrInPieces) {
  const char* kEnds[] = {"\n", "\r\n", "\r", "\n\n"};
  const char* kNoFrame[] = {"", "+ 25 Dec 11:41:06 [] no ID", "- 25 Dex 11:41:06 [1] x",
                            "+ 31 Dec 24:00:00 [2] no hour", "  BEGIN", "\x01\x02\x7f"};
  std::string body;
  YearScan expected;
  int month = 10;
  int day = 1;
  for (int i = 0; i < 1000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%c %02d %s %02d:%02d:%02d [%d] line %d", "+- ?!"[i % 5], day,
                  BinkdLine::monthName(month).data(), i % 24, i % 60, (i * 7) % 60, 1000 + i, i);
    body += line;
    body += kEnds[i % 4];
    expected.see(month, day);
    if (i % 3 == 0) {
      body += kNoFrame[i % 6];
      body += kEnds[(i / 3) % 4];
    }
    // The months run backwards at nearly every line (a year each time),
    // so that a line lost at a cut changes the years.
    day = day % 28 + 1;
    month = month == 1 ? 12 : month - 1;
  }
  body += "+ 02 Mar 10:00:00 [9] the last line, without its end";
  expected.see(3, 2);
  ASSERT_GE(expected.wraps(), 900);
  TempDirectory d;
  for (std::size_t prefix = 0; prefix < 70; ++prefix) {
    d.writeFile("binkd.log", std::string(prefix, 'x') + "\n" + body);
    for (const std::uint64_t leastPiece : {std::uint64_t{1} << 40, std::uint64_t{1000}, std::uint64_t{1}}) {
      const Scanned got = scanFile(d.path("binkd.log"), leastPiece);
      EXPECT_TRUE(got.any);
      EXPECT_EQ(got.wraps, expected.wraps()) << prefix << " " << leastPiece;
      EXPECT_EQ(got.lastMonth, expected.lastMonth()) << prefix << " " << leastPiece;
      EXPECT_EQ(got.lastDay, expected.lastDay()) << prefix << " " << leastPiece;
    }
  }
}

// Most lines have the day and month of the line before; the lines between
// them without the frame (some with the same date's bytes, some with
// another's) change nothing, and a framed line of a date seen before, but
// not just before, still counts.
TEST(MonthScan, RunsOfOneDateWithUnframedLinesBetween) {
  struct Case {
    std::vector<std::string> lines;
    int wraps, lastMonth, lastDay;
  };
  const std::string mar5 = "+ 05 Mar 10:00:00 [1] a";
  const std::string feb4 = "+ 04 Feb 10:00:00 [1] b";
  const Case cases[] = {
      {{mar5, mar5, "+ 04 Feb 99:00:00 [1] not framed", mar5}, 0, 3, 5},
      {{mar5, "+ 04 Feb 99:00:00 [1] not framed", feb4, feb4}, 1, 2, 4},
      {{mar5, "+ 05 Mar 10:00:00 [] not framed", feb4, mar5, feb4}, 2, 2, 4},
      {{"+ 05 Mar", mar5, "- 05 Mar 1", feb4, "+ 04 Feb", "x 04 Feb ok", mar5}, 1, 3, 5},
      {{"+ 04 Feb 10:00:00 [] not framed", mar5, feb4}, 1, 2, 4},
      {{mar5, "? 05 Mar 10:00:00 [2] same date, other level", feb4}, 1, 2, 4},
  };
  TempDirectory d;
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : c.lines) text += line + "\n";
    d.writeFile("binkd.log", text);
    for (const std::uint64_t leastPiece : {std::uint64_t{1} << 40, std::uint64_t{1}}) {
      const Scanned got = scanFile(d.path("binkd.log"), leastPiece);
      EXPECT_TRUE(got.any) << text;
      EXPECT_EQ(got.wraps, c.wraps) << text << leastPiece;
      EXPECT_EQ(got.lastMonth, c.lastMonth) << text << leastPiece;
      EXPECT_EQ(got.lastDay, c.lastDay) << text << leastPiece;
    }
  }
}

TEST(MonthScan, AFileWithoutFramedLinesHasNoDate) {
  TempDirectory d;
  for (const std::string& text : {std::string(), std::string("\r\n\r\n"),
                                 std::string("----------  Mon 01 Jan 96, FD 2.20.mL\r\n")}) {
    d.writeFile("binkd.log", text);
    for (const std::uint64_t leastPiece : {std::uint64_t{1} << 40, std::uint64_t{1}}) {
      EXPECT_FALSE(scanFile(d.path("binkd.log"), leastPiece).any) << text;
    }
  }
}

}  // namespace
}  // namespace talmor
