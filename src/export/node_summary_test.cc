/*
 * Checks the path rule of the node summary and the text it writes. Tables are filled through
 * NodeTable's session calls (begin, identify, counts, end), written to a temporary file by one
 * helper and read back with their CR LF. Two tests compare the whole text; the two for long texts
 * and wide figures look for telling lines and check the width.
 */
#include "export/node_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "nodes/node_table.h"
#include "platform/open_files.h"
#include "platform/text_output.h"
#include "support/log_text.h"
#include "support/temp_directory.h"

namespace talmor {
namespace {

// Only the last extension of the last component is replaced, so a dot in a directory name stays
// and A.TAR.GZ gives A.TAR.NOD. The small ".nod" needs a small letter and no capital: 2024 has
// neither and gets ".NOD".
TEST(NodeSummary, PathBesideTheReport) {
  const struct {
    const char* report;
    const char* nod;
  } cases[] = {
      {"C:\\FD\\TALMOR.LOG", "C:\\FD\\TALMOR.NOD"},
      {"C:\\FD\\TALMOR12.LOG", "C:\\FD\\TALMOR12.NOD"},
      {"/TMP/OLD.TXT", "/TMP/OLD.NOD"},
      {"/TMP/A.B/REPORT", "/TMP/A.B/REPORT.NOD"},
      {"C:\\X.Y\\R", "C:\\X.Y\\R.NOD"},
      {"REPORT.", "REPORT.NOD"},
      {"A.TAR.GZ", "A.TAR.NOD"},
      {"/tmp/old.txt", "/tmp/old.nod"},
      {"/tmp/Old.txt", "/tmp/Old.NOD"},
      {"/tmp/2024", "/tmp/2024.NOD"},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeSummary::pathFor(c.report), c.nod) << c.report;
}

// The file is closed before it is read, so that the text is complete.
std::string written(const NodeTable& table) {
  TempDirectory h;
  OpenFiles openFiles;
  TextOutput file;
  file.create(h.path("T.NOD"), openFiles);
  NodeSummary::write(table, file);
  file.close();
  return h.readFile("T.NOD");
}

TEST(NodeSummary, TwoLinesARowBetweenHeaderAndTotals) {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "Mon 01 Jan 96,", "9:05:00");
  table.identify("2:253/608", "Harbour Lights");
  table.countFile(Direction::Sent, true, 2048);
  // 1536 bytes are 1.5 kB, which the expected row shows as 2.
  table.countFile(Direction::Received, true, 1536);
  // A file passed with false stays out of the count: Files is 1, not 2.
  table.countFile(Direction::Received, false, 0);
  table.addOnline(83);
  table.addCost(45);
  table.endSession(false);
  // Never identified, this session lands in the "(unknown)" row, which the total of "1 node"
  // leaves out.
  table.beginSession(CallSide::Outgoing, "Tue 02 Jan 96,", "23:59:59");
  table.endSession(true);

  const std::string rule(79, '-');
  EXPECT_EQ(written(table),
            crlf({"Address   System                                         Last session",
                  "    In    Out  Failed    Sent kB  Files    Rcvd kB  Files   On-line       Cost",
                  rule,
                  "2:253/608 Harbour Lights                                 Mon 01 Jan 96 09:05:00",
                  "     1      0       0          2      1          2      1      1:23       0.45",
                  "(unknown)                                                Tue 02 Jan 96 23:59:59",
                  "     0      1       1          0      0          0      0      0:00       0.00",
                  rule,
                  "Total     1 node",
                  "     1      1       1          2      1          2      1      1:23       0.45"}));
}

TEST(NodeSummary, LongTextsAreCutAndOtherBytesShownAsQuestionMarks) {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "Mon\t01 Jan 96", "12:00:00");
  // With 24 columns for the address and 22 for date and time, the name gets 79 - 24 - 22 - 2 = 31,
  // so its last byte is cut away here; the name of the next row shows the "?".
  table.identify("2:5020/1234.567@fidonet.org.example", std::string(100, 'N') + "\xE9");
  table.endSession(false);
  table.beginSession(CallSide::Incoming, "D", "12:00:00");
  table.identify("1:2/3", "Caf\xE9");
  table.endSession(false);
  const std::string text = written(table);
  std::size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) EXPECT_TRUE(c >= 32 && c <= 126) << line;
    start = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, 3 + 2 * 2 + 3);
  // The address is cut to 24 characters, the name to what is left.
  EXPECT_NE(text.find("\r\n2:5020/1234.567@fidonet. NNNN"), std::string::npos);
  EXPECT_NE(text.find("NNN Mon?01 Jan 96 12:00:00\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n1:2/3                    Caf?"), std::string::npos);
}

TEST(NodeSummary, WideFiguresNarrowTheGapsToStayWithin79Columns) {
  NodeTable table;
  table.beginSession(CallSide::Incoming, "D", "12:00:00");
  table.identify("1:1/1", "A");
  // 2^40 bytes are 1073741824 kB. With the roomy widths the line would need 73 + 8 = 81 columns,
  // so each column shrinks to its widest text or heading.
  table.countFile(Direction::Sent, true, INT64_C(1) << 40);
  table.countFile(Direction::Received, true, INT64_C(1) << 40);
  table.addOnline(1e9);
  table.addCost(1e9);
  table.endSession(false);
  const std::string text = written(table);
  // Each figure one blank after the one before.
  EXPECT_NE(text.find("\r\n 1   0      0 1073741824     1 1073741824     1 16666666:40 10000000.00\r\n"),
            std::string::npos);
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    EXPECT_LE(end - start, 79u);
  }
}

// The name column is 79 - 7 - 12 - 2 = 58 wide: 52 blanks pad "System" and one more separates it
// from the next column.
TEST(NodeSummary, AnEmptyTableHasItsHeaderAndZeroTotals) {
  const std::string rule(79, '-');
  EXPECT_EQ(written(NodeTable()),
            crlf({"Address System" + std::string(53, ' ') + "Last session",
                  "    In    Out  Failed    Sent kB  Files    Rcvd kB  Files   On-line       Cost",
                  rule, rule, "Total   0 nodes",
                  "     0      0       0          0      0          0      0      0:00       0.00"}));
}

}  // namespace
}  // namespace talmor
