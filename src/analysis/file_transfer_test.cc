/*
 * Feeds made-up "Sent" and "Rcvd" lines through a real reader and analysis context, then checks
 * the same file at the places it leaves a mark: the call's figures, the statistics, the window
 * cells and the report. The table tests build a fresh harness for each case or word pair, so
 * counts start from zero and one case cannot hide another. The kind text and the size addition are
 * also called directly, without a log. Where no speed class is set, the class figures are read at
 * index 1.
 */
#include "analysis/file_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/number_reading.h"
#include "screen/number_format.h"
#include "failure/run_end.h"
#include "screen/cell_reading.h"
#include "support/analysis_harness.h"
#include "support/log_text.h"

namespace talmor {
namespace {

// Accounts every line of the log as a file of one call.
void accountAll(AnalysisHarness& h, const std::vector<std::string>& lines, CallSide side) {
  // The sign and the time stamp take words 1 and 2, so the given text starts at word 3, where
  // account() expects "Sent" or "Rcvd"; name, size and rate follow as words 4 to 6.
  std::string log;
  for (const std::string& line : lines) log += "+ 12:00:00  " + line + "\r\n";
  h.openLog(log);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Must come before account(), which works on the reader's current line and does not advance
    // it.
    h.next();
    const bool sent = h.line().word(3) == "Sent";
    FileTransfer::account(h.analysis, sent ? Direction::Sent : Direction::Received, side);
  }
}

// The comma after the name is part of the word: the last four characters of "0000FFFF.MO3," are
// "MO3,", and their first three "MO3". A word of four characters or fewer has nothing cut from its
// front, so "AB," keeps its comma.
TEST(FileTransfer, FileKindText) {
  struct Case {
    const char* word;
    const char* kind;
  } cases[] = {{"0000FFFF.MO3,", "MO3"}, {"X.PKT,", "PKT"}, {"AB,", "AB,"},
               {"ABCD", "ABC"},          {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(FileTransfer::fileKindText(c.word), c.kind);
}

// The kind is matched by case and by its third character: "MO3" is a bundle, while "MOX" and "pkt"
// fall to the other files. A request counts there too, but writes no "File:" line. The name
// without a size has an empty word 5, and its line ends in the blank after the name.
TEST(FileTransfer, EveryFileCountsInOneKind) {
  struct Case {
    const char* line;
    float bundles, packets, tics, other;
    const char* fileLine;
  } cases[] = {
      {"Rcvd 0000FFFF.MO3, 1000, 500 cps", 1, 0, 0, 0, ""},
      {"Rcvd 0000FFFF.MOX, 1000, 500 cps", 0, 0, 0, 1,
       "                     File:   Rcvd 0000FFFF.MOX, 1000\r\n"},
      {"Sent 0000FFFF.SU9, 1000, 500 cps", 1, 0, 0, 0, ""},
      {"Sent 00000001.PKT, 1000, 500 cps", 0, 1, 0, 0, ""},
      {"Sent FILEECHO.TIC, 1000, 500 cps", 0, 0, 1, 0, ""},
      {"Sent 00010002.REQ, 1000, 500 cps", 0, 0, 0, 1, ""},
      {"Sent 00000001.pkt, 1000, 500 cps", 0, 0, 0, 1,
       "                     File:   Sent 00000001.pkt, 1000\r\n"},
      {"Rcvd NOTES.TXT,", 0, 0, 0, 1, "                     File:   Rcvd NOTES.TXT, \r\n"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    accountAll(h, {c.line}, CallSide::Incoming);
    const Statistics& s = h.state.stats;
    const bool sent = std::string(c.line).starts_with("Sent");
    const int row = sent ? 16 : 17;
    EXPECT_EQ(sent ? s.txBundles : s.rxBundles, c.bundles) << c.line;
    EXPECT_EQ(sent ? s.txPackets : s.rxPackets, c.packets) << c.line;
    EXPECT_EQ(sent ? s.txTics : s.rxTics, c.tics) << c.line;
    EXPECT_EQ(sent ? s.txOtherFiles : s.rxOtherFiles, c.other) << c.line;
    // The opposite direction must stay untouched; counts only go up, so a sum of 0 means both are
    // 0.
    EXPECT_EQ(sent ? s.rxOtherFiles + s.rxBundles : s.txOtherFiles + s.txBundles, 0);
    EXPECT_EQ(h.report(), c.fileLine) << c.line;
    // A count is shown once it is not 0; "other" is left alone at 0.
    const float counts[] = {c.bundles, c.packets, c.tics, c.other};
    const int columns[] = {49, 57, 65, 75};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(h.rowText(row, columns[k], columns[k] + 2), counts[k] != 0 ? "  1" : "   ")
          << c.line << " column " << columns[k];
    }
  }
}

// Seconds are summed per file and the rate is total bytes over total seconds, not a mean of the
// file rates: 1000/500 + 3000/1000 = 5 seconds, and 4000/5 = 800. A rate that is 0 or no number
// counts as one second, which makes the rate equal the size. An incomplete file adds neither bytes
// nor time.
TEST(FileTransfer, SecondsRatesAndTotals) {
  struct Case {
    std::vector<std::string> lines;
    std::int64_t bytes;
    float seconds, rate;
  } cases[] = {
      {{"Sent A.ZIP, 1000, 500 cps"}, 1000, 2, 500},
      {{"Sent A.ZIP, 1000, 0 cps"}, 1000, 1, 1000},
      {{"Sent A.ZIP, 1000, cps"}, 1000, 1, 1000},
      {{"Sent A.ZIP, 1000, 500 cps", "Sent B.ZIP, 3000, 1000 cps"}, 4000, 5, 800},
      {{"Sent A.ZIP, 1000, 500 cps", "Sent B.ZIP, 1000, (incomplete)"}, 1000, 2, 500},
      {{"Sent A.ZIP, 123456789, 1000 cps"}, 123456789, 123456.789f,
       static_cast<float>(123456789.0) / 123456.789f},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    // No CONNECT line is read here, so the class is set by hand; the class figures must then match
    // the call's, as this is the only call.
    h.state.stats.pollClass = 12;
    accountAll(h, c.lines, CallSide::Incoming);
    const Statistics& s = h.state.stats;
    const CallState& call = h.state.call;
    EXPECT_EQ(call.callBytesSent, c.bytes) << c.lines[0];
    EXPECT_EQ(call.callSecondsSent, c.seconds) << c.lines[0];
    EXPECT_EQ(call.callRateSent, c.rate) << c.lines[0];
    EXPECT_EQ(s.bytesSent[12], c.bytes) << c.lines[0];
    EXPECT_EQ(s.secondsSent[12], c.seconds) << c.lines[0];
    EXPECT_EQ(s.rateSent[12], c.rate) << c.lines[0];
    EXPECT_EQ(s.bytesReceived[12] + call.callBytesReceived, 0) << c.lines[0];
    EXPECT_EQ(s.rateReceived[12], 0) << c.lines[0];
  }
}

TEST(FileTransfer, PlainAndOtherNumberWordsReadAlike) {
  // Sizes and rates of up to nine plain digits are taken as whole numbers
  // directly; every other word is read in full. Both must give the figures
  // of the full reading.
  const char* sizes[] = {"999999999,", "1000000000,", "0,", "007,", "12.5,", "+7,",
                         "-3,", "16777217,", "1e3,", "x,", "123456789012345,"};
  const char* rates[] = {"999999999", "1000000000", "0", "7.5", "cps", "-2", "33"};
  for (const char* size : sizes) {
    for (const char* rate : rates) {
      const std::string line = std::string("Sent A.ZIP, ") + size + " " + rate + " cps";
      AnalysisHarness h;
      accountAll(h, {line}, CallSide::Incoming);
      // The expected values come from the full readers whatever the word, so a plain word that
      // account() takes by its short way is held against the long one. 16777217 matters because
      // single precision cannot hold it.
      const double bytes = readNumberInSingleRange(size);
      const float cps = readSingle(rate);
      // Divided in double and rounded to single once, as account() does; dividing in single
      // precision could differ in the last bit.
      const float seconds = cps == 0 ? 1.0f : static_cast<float>(bytes / double(cps));
      const CallState& call = h.state.call;
      // A plain size reaches the total through addBytes, any other through addSize; this holds
      // both to the result of addSize.
      EXPECT_EQ(call.callBytesSent, FileTransfer::addSize(0, bytes)) << line;
      EXPECT_EQ(h.state.stats.bytesSent[1], call.callBytesSent) << line;
      EXPECT_EQ(call.fileRate, cps) << line;
      EXPECT_EQ(call.fileSeconds, seconds) << line;
      EXPECT_EQ(call.callSecondsSent, seconds) << line;
    }
  }
}

// The received rate is worked out again from the totals: 30720 bytes at 2048 cps take 15 seconds,
// and 30720/15 gives 2048. In kilobytes, 30720/1024 is 30, and 1000 bytes round to 1.
TEST(FileTransfer, ClassCellsShowTotalAndRate) {
  AnalysisHarness h;
  h.state.stats.pollClass = 12;
  accountAll(h, {"Sent A.ZIP, 1000, 500 cps", "Rcvd B.ZIP, 30720, 2048 cps"},
             CallSide::Incoming);
  // Kilobytes, rounded, before the unit column (the frame's "k", not drawn
  // here).
  EXPECT_EQ(cellOf(h.screen, cells::bytesSentCell(12)), "   1 ");
  EXPECT_EQ(cellOf(h.screen, cells::rateSentCell(12)), " 500");
  EXPECT_EQ(cellOf(h.screen, cells::bytesReceivedCell(12)), "  30 ");
  EXPECT_EQ(cellOf(h.screen, cells::rateReceivedCell(12)), "2048");
  EXPECT_EQ(inkOf(h.screen, cells::rateSentCell(12)), makeAttribute(2, 0));
}

// A file error on an outgoing call also takes one from the other errors, which start at 0 here and
// so end at -1. The file still counts by its kind in every case, whichever side made the call.
TEST(FileTransfer, IncompleteFilesAreFileErrorsOnOutgoingCallsOnly) {
  struct Case {
    CallSide side;
    const char* line;
    float rxErrors, txErrors, other, rxOther, txPackets;
    const char* rxCell;  // the received file errors
    const char* txCell;  // the sent file errors
  } cases[] = {
      {CallSide::Outgoing, "Rcvd BIG.ZIP, 5000, (incomplete)", 1, 0, -1, 1, 0, "  1", "   "},
      {CallSide::Incoming, "Rcvd BIG.ZIP, 5000, (incomplete)", 0, 0, 0, 1, 0, "   ", "   "},
      {CallSide::Outgoing, "Sent 00000001.PKT, 5000, (incomplete)", 0, 1, -1, 0, 1, "   ",
       "  1"},
  };
  for (const Case& c : cases) {
    AnalysisHarness h;
    accountAll(h, {c.line}, c.side);
    const Statistics& s = h.state.stats;
    EXPECT_EQ(s.rxFileErrors, c.rxErrors) << c.line;
    EXPECT_EQ(s.txFileErrors, c.txErrors) << c.line;
    EXPECT_EQ(s.otherErrors, c.other) << c.line;
    EXPECT_EQ(s.rxOtherFiles, c.rxOther) << c.line;
    EXPECT_EQ(s.txPackets, c.txPackets) << c.line;
    EXPECT_EQ(cellOf(h.screen, cells::kRxFileErrors), c.rxCell) << c.line;
    EXPECT_EQ(cellOf(h.screen, cells::kTxFileErrors), c.txCell) << c.line;
    EXPECT_EQ(cellOf(h.screen, cells::kOtherErrors), "   ") << c.line;  // not rewritten
    // The size of 5000 must not reach any total: an incomplete file skips the adding altogether.
    EXPECT_EQ(s.bytesReceived[1] + s.bytesSent[1], 0) << c.line;
    EXPECT_EQ(h.state.call.callBytesReceived + h.state.call.callBytesSent, 0) << c.line;
    EXPECT_EQ(s.secondsReceived[1] + s.secondsSent[1], 0) << c.line;
  }
}

// The parity that settles a half is that of the sum with the whole part already added: 2 + 2 is 4,
// even, so 2.5 leaves 4; 3 + 2 is 5, odd, so it goes up to 6. With -0.5 the step goes down, from
// 11 to 10, while 10 stays.
TEST(FileTransfer, SizesAddExactlyAndRoundHalvesToEven) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t total;
    double size;
    std::int64_t sum;
  } cases[] = {
      {0, 123456789, 123456789}, {16777216, 1, 16777217}, {0, 0.5, 0},
      {1, 0.5, 2},               {2, 2.5, 4},             {3, 2.5, 6},
      {0, 0.4, 0},               {0, 0.6, 1},             {10, -0.5, 10},
      {11, -0.5, 10},            {kMax - 1, 1, kMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileTransfer::addSize(c.total, c.size), c.sum) << c.total << " + " << c.size;
  }
  // Two ways to overflow: 1.0 converts well but does not fit on top of the largest total, while
  // 1e19 is turned away before the conversion to 64 bits, which would be undefined for it.
  for (double size : {1.0, 1e19}) {
    try {
      FileTransfer::addSize(kMax, size);
      ADD_FAILURE() << size << " was added";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, kCodeOverflow);
    }
  }
}

// Only the line's text is written, behind the indent; the handler is called directly, so no file
// is counted.
TEST(FileTransfer, RequestLine) {
  AnalysisHarness h;
  h.openLog(crlf({"+ 12:00:00  FREQ: NODELIST.ZIP"}));
  h.next();
  FileTransfer::writeRequestLine(h.analysis);
  EXPECT_EQ(h.report(), "                     FREQ:   NODELIST.ZIP\r\n");
}

}  // namespace
}  // namespace talmor
