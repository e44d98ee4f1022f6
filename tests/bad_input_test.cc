// Logs that are damaged, cut off or absurd: every one ends the run in one of
// the program's own ways, with the outputs that ending promises.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

using namespace std::string_literals;

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";

// An incoming mail session up to its remote line; `lines` follow it.
std::string incoming(const std::string& lines) {
  return kDay +
         crlf({"+ 18:00:00  RING", "+ 18:00:04  CONNECT 28800/ARQ/V34",
               "+ 18:00:06  Some BBS, Somewhere, 2:123/456"}) +
         lines;
}

// An incoming session with one sent file of `size` at `rate`, ended by a
// "From" line with the on-line time `online` and the cost `cost`.
std::string transfer(const std::string& size, const std::string& rate,
                     const std::string& online = "0:54,",
                     const std::string& cost = "20") {
  return incoming("+ 18:00:07  Sent 00000001.PKT, " + size + ", " + rate +
                  " cps\r\n+ 18:01:00  From 2:123/456, " + online + " " + cost +
                  "\r\n");
}

std::string allBytes() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

struct BadInput {
  const char* name;
  std::string log;
  int status;             // kStatusCompleted or kStatusFailed
  std::string reportHas;  // a text the report holds
  std::string reportLacks = "\x01";  // a text it does not hold
  int reads = -1;         // line counter at the end, when it matters
  int code = kCodeOverflow;  // the failure code of a failed run
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

const std::string kHugeSingle = "1" + std::string(39, '0');  // above 3.4e38
const std::string kMegabyte(1 << 20, 'x');

std::string manyWords() {
  std::string words;
  for (int i = 0; i < 10000; ++i) words += "w" + std::to_string(i) + " ";
  return words;
}

const std::vector<BadInput>& cases() {
  static const std::vector<BadInput> table = {
      {"EmptyFile", "", kStatusCompleted, " Produced on: ", "ERROR:", 0},
      // All 256 byte values twice: LF at 10, a lone CR at 13 (twice each).
      {"BinaryFile", allBytes(), kStatusCompleted, "", "ERROR:", 5},
      {"NulBytes", "! 12:00:00  bad\0byte\0\r\n"s, kStatusCompleted,
       "! 12:00:00    ERROR: bad\0byte\0\r\n"s, "\x01", 1},
      {"OneMegabyteLine", "! 12:00:00  " + kMegabyte, kStatusCompleted,
       "ERROR: " + kMegabyte + "\r\n", "\x01", 1},
      {"LineBeyondSixteenMegabytes",
       "+ 12:00:00  first\r\n! 12:00:01  " + std::string((16 << 20) + 1, 'x'),
       kStatusFailed, "", "ERROR:", 2, kCodeOutOfStringSpace},
      {"TenThousandWords", "! 12:00:00  " + manyWords() + "\r\n",
       kStatusCompleted, "ERROR: " + manyWords() + "\r\n", "\x01", 1},
      {"NoFinalLineEnd", "+ 12:00:00  first\r\n! 12:00:01  last",
       kStatusCompleted, "! 12:00:01    ERROR: last\r\n", "\x01", 2},
      {"CrOnlyLineEnds", "! 12:00:00  one\r! 12:00:01  two\r", kStatusCompleted,
       "ERROR: one\r\n\r\n! 12:00:01    ERROR: two\r\n", "\x01", 2},
      {"FinalCtrlZ", "! 12:00:00  one\r\n\x1a", kStatusCompleted,
       "ERROR: one\r\n", "\x1a", 1},
      {"InnerCtrlZ", "! 12:00:00  a\x1a" "b\r\n\x1a", kStatusCompleted,
       "ERROR: a\x1a" "b\r\n", "\x01", 1},

      // Cut off inside every kind of call: the finish steps run, the call's
      // block stays as far as it was written.
      {"CutWhileRinging", kDay + "+ 18:00:00  RING", kStatusCompleted, kDay,
       "Lost:"},
      {"CutAfterConnect", kDay + "+ 18:00:00  RING\r\n+ 18:00:04  CONNECT 2400",
       kStatusCompleted, kDay, "Lost:"},
      {"CutInIncomingSession", incoming(""), kStatusCompleted,
       "+ 18:00:06   Poller: Some BBS, 2:123/456, 28800/ARQ/V34\r\n", "Trans:"},
      {"CutInUnexpectedPasswords",
       incoming("+ 18:00:07  Unexpected password, got A for 2:123/456"),
       kStatusCompleted, " Poller: ", "Trans:"},
      {"CutWhileDialling",
       kDay + "+ 19:00:00  Calling Some BBS (2:123/456), 555-1234\r\n"
              "+ 19:00:02  RINGING",
       kStatusCompleted, "+ 19:00:00  Polling: Some BBS (2:123/456), \r\n",
       "Aborted"},
      {"CutInOutgoingSession",
       kDay + crlf({"+ 19:00:00  Calling Some BBS (2:123/456), 555-1234",
                    "+ 19:00:20  CONNECT 14400/ARQ",
                    "+ 19:00:22  Some BBS, Somewhere, 2:123/456",
                    "+ 19:00:25  Sent 00000001.PKT, 3072, 1024 cps"}),
       kStatusCompleted, "Polling: Some BBS (2:123/456), 14400/ARQ\r\n",
       "Trans:"},
      {"CutInTossTiming",
       kDay + "+ 12:00:00  Mail received, errorlevel=5\r\n   no time here",
       kStatusCompleted, kDay, "Toss:"},
      {"DayLineWithoutDate", "----------\r\n! 12:00:00  hidden\r\n",
       kStatusCompleted, "", "hidden", 3},

      // Sizes.
      {"EmptySize", transfer("", "1024"), kStatusCompleted,
       "Trans:  Sent 0b at 0 cps / Rcvd 0b at 0 cps.\r\n"},
      {"NegativeSize", transfer("-2048", "1024"), kStatusCompleted,
       "Trans:  Sent-2048b at 1024 cps / Rcvd 0b at 0 cps.\r\n"},
      {"SizeBeyondByteTotals", transfer("99999999999999999999", "1024"),
       kStatusFailed, " Poller: ", "Trans:"},
      {"SizeBeyondSingle", transfer(kHugeSingle, "1024"), kStatusFailed,
       " Poller: ", "Trans:"},
      {"SizesPassingByteTotals",
       incoming("+ 18:00:07  Sent 00000001.PKT, 5000000000000000000, 1 cps\r\n"
                "+ 18:00:08  Sent 00000002.PKT, 5000000000000000000, 1 cps\r\n"),
       kStatusFailed, " Poller: ", "Trans:"},
      // Rates.
      {"EmptyRate", transfer("2048", ""), kStatusCompleted,
       "Trans:  Sent 2048b at 2048 cps / "},
      {"NegativeRate", transfer("2048", "-1024"), kStatusCompleted,
       "Trans:  Sent 2048b at-1024 cps / "},
      {"RateBeyondSingle", transfer("2048", kHugeSingle), kStatusFailed,
       " Poller: ", "Trans:"},
      // Costs.
      {"EmptyCost", transfer("2048", "1024", "0:54,", ""), kStatusCompleted,
       "Online: 0:54, Cost: \r\n"},
      {"NegativeCost", transfer("2048", "1024", "0:54,", "-50"),
       kStatusCompleted, "Online: 0:54, Cost: -50\r\n"},
      {"CostBeyondSingle", transfer("2048", "1024", "0:54,", kHugeSingle),
       kStatusFailed, "Online: 0:54, Cost: " + kHugeSingle + "\r\n"},
      {"CostTotalBeyondSingle",
       incoming("+ 18:01:00  From 2:123/456, 0:54, 300000000000000000000000000000000000000\r\n"
                "+ 18:02:00  RING\r\n+ 18:02:04  CONNECT 28800/ARQ/V34\r\n"
                "+ 18:02:06  Some BBS, Somewhere, 2:123/456\r\n"
                "+ 18:03:00  From 2:123/456, 0:54, 300000000000000000000000000000000000000\r\n"),
       kStatusFailed, "Trans:"},
      // On-line times.
      {"EmptyOnlineTime", incoming("+ 18:01:00  From 2:123/456\r\n"),
       kStatusCompleted, " Poller: ", "Online:"},
      {"NegativeOnlineTime", transfer("2048", "1024", "-1:00,"),
       kStatusCompleted, "Online: -1:00, Cost: 20\r\n"},
      {"OnlineTimeBeyondSingle", transfer("2048", "1024", kHugeSingle + ":00,"),
       kStatusFailed, " Poller: ", "Online:"},
      {"OnlineSecondsBeyondSingle",
       transfer("2048", "1024", "300000000000000000000000000000000000000:00,"),
       kStatusFailed, " Poller: ", "Online:"},
  };
  return table;
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What a run writes to a report that is a pipe of the process (the name a
// link to its descriptor), read on a thread while the run goes on: a pipe
// is written directly, so a failed run's report shows how far the run came.
std::string runIntoFifo(RunHarness& h, const std::string& log, int& status) {
  int pipe[2];
  EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const std::string link = "/proc/self/fd/" + std::to_string(pipe[1]);
  EXPECT_EQ(::symlink(link.c_str(), h.path("TALMOR.LOG").c_str()), 0);
  std::string report;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
      report.append(buffer, static_cast<std::size_t>(n));
    }
  });
  status = h.execute(log);
  // The run has closed its descriptor of the pipe: this one ends it.
  ::close(pipe[1]);
  reader.join();
  ::close(pipe[0]);
  return report;
}

TEST_P(BadInputTest, EndsInOneOfTheProgramsWays) {
  const BadInput& input = GetParam();
  RunHarness h;
  int status = -1;
  const std::string report = runIntoFifo(h, input.log, status);
  EXPECT_EQ(status, input.status);
  EXPECT_NE(report.find(input.reportHas), std::string::npos);
  EXPECT_EQ(report.find(input.reportLacks), std::string::npos);
  if (input.reads >= 0) {
    EXPECT_EQ(h.run.reader.lineCounter(), input.reads);
  }

  // The screen copy closes the report of a completed run, taken from the
  // finished screen; a failure stops the report where it was and leaves
  // its report in TALMOR.ERR.
  const std::string lastScreenRow = h.rowText(22, 2, 79) + "\r\n";
  const bool endsWithCopy =
      report.size() >= lastScreenRow.size() &&
      report.compare(report.size() - lastScreenRow.size(), lastScreenRow.size(),
                     lastScreenRow) == 0;
  if (input.status == kStatusCompleted) {
    EXPECT_TRUE(endsWithCopy);
    EXPECT_EQ(h.rowText(24, 69, 80), "  Completed!");
    EXPECT_FALSE(h.fileExists("TALMOR.ERR"));
  } else {
    EXPECT_FALSE(endsWithCopy);
    EXPECT_NE(h.readFile("TALMOR.ERR")
                  .find("Error Code: " + std::to_string(input.code) + " occured"),
              std::string::npos);
  }

  // Into a report file, with one from an earlier run there: a completed
  // run replaces it with the same report, a failed one leaves it whole.
  RunHarness again;
  const std::string previous = "the report of an earlier run\r\n";
  again.writeFile("TALMOR.LOG", previous);
  EXPECT_EQ(again.execute(input.log), input.status);
  if (input.status == kStatusCompleted) {
    // The same report but for the directory named in its header.
    std::string expected = report;
    const std::string from = upper(h.directory);
    if (const std::size_t at = expected.find(from); at != std::string::npos) {
      expected.replace(at, from.size(), upper(again.directory));
    }
    EXPECT_EQ(again.readFile("TALMOR.LOG"), expected);
    EXPECT_TRUE(again.console.notices.empty());
  } else {
    EXPECT_EQ(again.readFile("TALMOR.LOG"), previous);
    EXPECT_EQ(again.console.notices,
              std::vector<std::string>{"Talmor: the previous report " +
                                       again.path("TALMOR.LOG") + " was kept"});
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, BadInputTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<BadInput>& param) {
                           return std::string(param.param.name);
                         });

TEST(ErrorReportRuns, MissingLogOrOutputDirectoryThroughTheWholeRun) {
  // The harness writes FD.LOG; these runs are told to read or write where
  // nothing is.
  for (const char* tail : {"/LOG=NONE.LOG", "/OUT=NODIR\\TALMOR.LOG"}) {
    SCOPED_TRACE(tail);
    RunHarness h;
    EXPECT_EQ(h.execute("", tail), kStatusFailed);
    ASSERT_FALSE(h.console.messages.empty());
    EXPECT_EQ(h.console.messages[0].second, "Oh No! The File or path was not found!");
    EXPECT_EQ(h.rowText(1, 1, 38), "Oh No! The File or path was not found!");
    EXPECT_EQ(h.rowText(7, 1, 16 + static_cast<int>(std::strlen(tail))),
              std::string("      Switches: ") + tail);
    EXPECT_FALSE(h.fileExists("TALMOR.ERR"));
  }
}

}  // namespace
}  // namespace talmor
