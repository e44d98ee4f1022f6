// Whole runs over the logs in tests/fixtures/calls. For each NAME.log:
//   NAME.report  the report between its five header lines and the closing
//                screen copy (line ends written as LF here; the report's are
//                CR LF, compared byte for byte),
//   NAME.screen  figures of the finished screen, one a line:
//                ROW COLUMN |TEXT| [FOREGROUND]
//                (the foreground, when given, is checked for every cell of
//                the text; lines starting with "#" are comments).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/screen_export.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// The report without its first `lines` lines.
std::string afterLines(const std::string& report, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines && at != std::string::npos; ++i) {
    at = report.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  return at == std::string::npos ? std::string() : report.substr(at);
}

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  const fs::path directory = fs::path(TALMOR_SOURCE_DIR) / "tests/fixtures/calls";
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".log") names.push_back(entry.path().stem());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CallFixture : public testing::TestWithParam<std::string> {};

TEST_P(CallFixture, ReportAndScreen) {
  const fs::path base = fs::path(TALMOR_SOURCE_DIR) / "tests/fixtures/calls" / GetParam();
  RunHarness h;
  ASSERT_EQ(h.execute(readText(base.string() + ".log"), "/NB /NP"), 0);

  // The closing copy of the screen, as the export writes it for the report.
  TextOutput copy;
  copy.create(h.path("COPY.TXT"), h.run.openFiles);
  ScreenExport::writeBoxedText(h.screen, copy, false);
  copy.close();
  const std::string expected =
      withCrLf(readText(base.string() + ".report")) + h.readFile("COPY.TXT");
  EXPECT_EQ(afterLines(h.readFile("TALMOR.LOG"), 5), expected);

  std::istringstream figures(readText(base.string() + ".screen"));
  std::string figure;
  int checked = 0;
  while (std::getline(figures, figure)) {
    if (figure.empty() || figure[0] == '#') continue;
    const std::size_t open = figure.find('|');
    const std::size_t close = figure.rfind('|');
    ASSERT_NE(open, close) << figure;
    std::istringstream place(figure.substr(0, open));
    int row = 0, column = 0;
    place >> row >> column;
    const std::string text = figure.substr(open + 1, close - open - 1);
    const int last = column + static_cast<int>(text.size()) - 1;
    EXPECT_EQ(h.rowText(row, column, last), text) << figure;
    std::istringstream colour(figure.substr(close + 1));
    int foreground = -1;
    if (colour >> foreground) {
      for (int c = column; c <= last; ++c) {
        EXPECT_EQ(h.screen.attrAt(row, c) & 15, foreground) << figure << " column " << c;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no screen figures for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Calls, CallFixture, testing::ValuesIn(fixtureNames()),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace talmor
