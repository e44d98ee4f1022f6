// Whole runs that write the BBS screens: the files named on the command
// line are written, and the report ends with the closing screen copy.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

std::string rep(unsigned char c, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

// Splits a text file into its lines; every line must end in CR LF.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    result.push_back(line);
    start = end + 2;
  }
  return result;
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ScreenExport, WholeRunWritesTheScreensNamedOnTheCommandLine) {
  RunHarness h;
  ASSERT_EQ(::mkdir(h.path("bbs").c_str(), 0755), 0);
  std::string tail = "/BBS=" + h.path("bbs") + " /NODE=12";
  for (char& c : tail) c = static_cast<char>(std::toupper(c));
  ASSERT_EQ(h.execute("", tail), kStatusCompleted);
  EXPECT_EQ(entries(h.path("bbs")),
            (std::vector<std::string>{"TALMOR12.ANS", "TALMOR12.ASC", "TALMOR12.ASL"}));
  const std::vector<std::string> report = lines(h.readFile("TALMOR12.LOG"));
  ASSERT_GE(report.size(), 19u);
  EXPECT_EQ(report[report.size() - 1],
            "\xD4" + rep(0xCD, 37) + "\xCF" + rep(0xCD, 38) + "\xBE");
  EXPECT_EQ(lines(h.readFile("bbs/TALMOR12.ASL")).size(), 22u);
}

}  // namespace
}  // namespace talmor
