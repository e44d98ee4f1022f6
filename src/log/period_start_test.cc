#include "log/period_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_fixture.h"

namespace talmor {
namespace {

constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A day line for `day` as the mailer writes it, its year in two digits.
std::string dayLine(DayNumber day, std::string_view rest = ", FD 2.20.mL") {
  const std::string iso = isoDate(day);
  const int month = std::stoi(iso.substr(5, 2));
  return "----------  " + std::string(kWeekdays[((day % 7) + 7) % 7]) + " " + iso.substr(8, 2) +
         " " + kMonths[month - 1] + " " + iso.substr(2, 2) + std::string(rest);
}

struct Day {
  DayNumber date;
  int lines;  // lines of the day after its day line
};

// A log of the given days, each with its day line and then lines of calls
// (`end` after every line).
std::string logOf(const std::vector<Day>& days, std::string_view end = "\r\n",
                  std::string_view before = "") {
  std::string log(before);
  for (const Day& day : days) {
    log += dayLine(day.date);
    log += end;
    for (int i = 0; i < day.lines; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "+ %2d:%02d:00  Calling Line Number %d, 2:253/608", i / 60 % 24,
                    i % 60, i);
      log += line;
      log += end;
    }
  }
  return log;
}

// Where the part that begins on `since` begins, read the plain way: the
// first line start of a line that is a day line dated `since` or later.
std::optional<std::uint64_t> expectedStart(const std::string& log, DayNumber since) {
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find_first_of("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::optional<DayNumber> date = dayLineDate(std::string_view(log).substr(at, end - at));
    if (date && *date >= since) return at;
    at = end + 1;
    if (end < log.size() && log[end] == '\r' && at < log.size() && log[at] == '\n') ++at;
  }
  return std::nullopt;
}

class PeriodStartTest : public FileFixture {
 protected:
  // Opens `log` as a file; the descriptor is closed with the fixture.
  int openLog(const std::string& log) {
    put("FD.LOG", log);
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open((dir + "/FD.LOG").c_str(), O_RDONLY | O_CLOEXEC);
    return fd_;
  }
  ~PeriodStartTest() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Every first day from before the log's first to after its last: the
  // start found is the expected one, and byPosition says how.
  void checkEveryDay(const std::string& log, DayNumber from, DayNumber to,
                     const PeriodSearch& search, bool byPosition, const std::string& what) {
    const int fd = openLog(log);
    ASSERT_GE(fd, 0);
    for (DayNumber since = from; since <= to; ++since) {
      const PeriodStart start = findPeriodStart(fd, log.size(), since, search);
      const std::optional<std::uint64_t> expected = expectedStart(log, since);
      ASSERT_EQ(start.found, expected.has_value()) << what << " " << isoDate(since);
      if (expected) {
        EXPECT_EQ(start.offset, *expected) << what << " " << isoDate(since);
      } else {
        // A line start from which no line of the part is passed over.
        ASSERT_LE(start.offset, log.size()) << what;
        EXPECT_TRUE(start.offset == 0 || log[start.offset - 1] == '\n' ||
                    log[start.offset - 1] == '\r')
            << what << " " << isoDate(since);
      }
      EXPECT_EQ(start.byPosition, byPosition) << what << " " << isoDate(since);
    }
  }

  int fd_ = -1;
};

const DayNumber kFirst = *dayNumberOf(1996, 1, 1);

std::vector<Day> daysFrom(DayNumber first, int count, int step, int lines) {
  std::vector<Day> days;
  for (int i = 0; i < count; ++i) days.push_back({first + i * step, lines + (i * 7) % 13});
  return days;
}

TEST_F(PeriodStartTest, FoundByPositionInAnOrderedLog) {
  const PeriodSearch small{.scanLimit = 512, .window = 256, .chunk = 64};
  const struct {
    std::vector<Day> days;
    const char* end;
    const char* before;
    const char* what;
  } cases[] = {
      {daysFrom(kFirst, 40, 1, 5), "\r\n", "", "day after day"},
      {daysFrom(kFirst, 30, 3, 4), "\r\n", "", "days with gaps"},
      {daysFrom(kFirst, 40, 1, 5), "\n", "", "LF line ends"},
      {daysFrom(kFirst, 40, 1, 5), "\r", "", "CR line ends"},
      {daysFrom(kFirst, 40, 1, 5), "\r\n", "+  0:00:01  Begin\r\n   0:00:02  before any day\r\n",
       "lines before the first day line"},
      {daysFrom(kFirst, 40, 1, 0), "\r\n", "", "nothing but day lines"},
      {daysFrom(kFirst, 5, 1, 300), "\r\n", "", "long days"},
  };
  for (const auto& c : cases) {
    const std::string log = logOf(c.days, c.end, c.before);
    ASSERT_GT(log.size(), small.scanLimit) << c.what;
    checkEveryDay(log, c.days.front().date - 2, c.days.back().date + 2, small, true, c.what);
  }
}

TEST_F(PeriodStartTest, DayLinesThatAreNotTheMailersOwn) {
  // Several day lines of one date (a foreign section's first), day lines
  // without a readable date, and dashes that do not start a line: the
  // first dated one of the day counts, the others are passed over.
  std::string log;
  for (int i = 0; i < 30; ++i) {
    const DayNumber day = kFirst + i;
    if (i % 4 == 1) log += dayLine(day, ", BinkleyTerm 2.60\r\n   0:00:10  BinkleyTerm line\r\n");
    if (i % 5 == 2) log += "----------\r\n----------  Someday, FD\r\n";
    log += dayLine(day) + "\r\n";
    log += "   0:01:00  text ---------- dashes inside a line\r\n";
    log += "-------------------------------------------------------------------------\r\n";
    if (i % 3 == 0) log += "----------  Mon 99 Jan 96, FD\r\n";
  }
  const PeriodSearch small{.scanLimit = 256, .window = 128, .chunk = 64};
  checkEveryDay(log, kFirst - 1, kFirst + 31, small, true, "mixed day lines");
  // No larger than the scan limit: read from the start.
  checkEveryDay(log, kFirst - 1, kFirst + 31, PeriodSearch{}, false, "small log");
}

// The dated day line before `offset` in `log`, if any.
std::optional<DayNumber> dateBefore(const std::string& log, std::uint64_t offset) {
  std::optional<DayNumber> last;
  std::size_t at = 0;
  while (at < offset) {
    std::size_t end = log.find_first_of("\r\n", at);
    if (end == std::string::npos) end = log.size();
    if (const auto date = dayLineDate(std::string_view(log).substr(at, end - at))) last = date;
    at = end + 1;
    if (end < log.size() && log[end] == '\r' && at < log.size() && log[at] == '\n') ++at;
  }
  return last;
}

TEST_F(PeriodStartTest, DaysOutOfOrderWhereTheSearchLooks) {
  // A clock set back for a day in the middle, and a log of a second
  // machine appended to the first: where the search meets day lines out of
  // order, it reads the day lines from the start instead.
  const PeriodSearch small{.scanLimit = 512, .window = 256, .chunk = 64};
  std::vector<Day> setBack = daysFrom(kFirst, 40, 1, 6);
  setBack[25].date = kFirst - 100;
  {
    // Every start is the first day line dated on or after the day.
    const std::string log = logOf(setBack);
    const int fd = openLog(log);
    int plain = 0;
    for (DayNumber since = kFirst - 101; since <= kFirst + 41; ++since) {
      const PeriodStart start = findPeriodStart(fd, log.size(), since, small);
      const std::optional<std::uint64_t> expected = expectedStart(log, since);
      ASSERT_EQ(start.found, expected.has_value()) << isoDate(since);
      if (expected) {
        EXPECT_EQ(start.offset, *expected) << isoDate(since);
      }
      if (!start.byPosition) ++plain;
    }
    EXPECT_GT(plain, 0);
  }
  std::vector<Day> appended = daysFrom(kFirst, 20, 1, 6);
  const std::vector<Day> second = daysFrom(kFirst + 5, 20, 1, 6);
  appended.insert(appended.end(), second.begin(), second.end());
  {
    // Out of order away from where the search looks, a day line of the
    // date that follows one of an earlier date may be taken; read from the
    // start, the first one.
    const std::string log = logOf(appended);
    const int fd = openLog(log);
    int plain = 0;
    for (DayNumber since = kFirst - 1; since <= kFirst + 26; ++since) {
      const PeriodStart start = findPeriodStart(fd, log.size(), since, small);
      const std::optional<std::uint64_t> expected = expectedStart(log, since);
      ASSERT_EQ(start.found, expected.has_value()) << isoDate(since);
      if (!expected) continue;
      if (start.byPosition) {
        const std::optional<DayNumber> date = dayLineDate(std::string_view(log).substr(start.offset, 40));
        ASSERT_TRUE(date.has_value()) << isoDate(since);
        EXPECT_GE(*date, since) << isoDate(since);
        const std::optional<DayNumber> before = dateBefore(log, start.offset);
        if (before) {
          EXPECT_LT(*before, since) << isoDate(since);
        }
      } else {
        ++plain;
        EXPECT_EQ(start.offset, *expected) << isoDate(since);
      }
    }
    EXPECT_GT(plain, 0);
  }
}

TEST_F(PeriodStartTest, ALargeLogIsNotReadWhole) {
  // About 8 MiB of days: the search reads a small share of it (a few
  // chunks for each look, and the last stretch).
  const std::string log = logOf(daysFrom(kFirst, 400, 1, 400));
  const int fd = openLog(log);
  for (const DayNumber since : {kFirst, kFirst + 200, kFirst + 393, kFirst + 399, kFirst + 500}) {
    const PeriodStart start = findPeriodStart(fd, log.size(), since);
    EXPECT_EQ(start.found, expectedStart(log, since).has_value()) << isoDate(since);
    if (start.found) {
      EXPECT_EQ(start.offset, *expectedStart(log, since)) << isoDate(since);
    }
    EXPECT_TRUE(start.byPosition) << isoDate(since);
    EXPECT_LT(start.bytesRead, log.size() / 4) << isoDate(since);
  }
}

TEST_F(PeriodStartTest, LinesBeforeAPlace) {
  const struct {
    const char* text;
    std::uint64_t offset;
    std::uint64_t lines;
  } cases[] = {
      {"", 0, 0},
      {"a\r\nb\r\nc", 3, 1},
      {"a\r\nb\r\nc", 6, 2},
      {"a\nb\nc\n", 6, 3},
      {"a\rb\rc", 4, 2},
      {"a\r\r\nb", 4, 2},
      {"\n\n\n\nx", 4, 4},
      {"a\r\nb", 2, 1},  // a CR at the end of the bytes counted ends a line
  };
  for (const auto& c : cases) {
    const int fd = openLog(c.text);
    EXPECT_EQ(linesBefore(fd, c.offset), c.lines) << c.text;
  }
  // Across the reads of a large file, with CR LF split between them.
  std::string log;
  for (int i = 0; i < 300000; ++i) log += i % 3 == 0 ? "line\r\n" : i % 3 == 1 ? "x\n" : "yz\r";
  const int fd = openLog(log);
  std::uint64_t expected = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n' || (log[i] == '\r' && (i + 1 == log.size() || log[i + 1] != '\n'))) ++expected;
  }
  EXPECT_EQ(linesBefore(fd, log.size()), expected);
  EXPECT_EQ(expected, 300000U);
}

}  // namespace
}  // namespace talmor
