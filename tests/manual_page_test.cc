// The manual page as groff renders it for a terminal: no warnings, and the
// example command lines come out as they are to be typed, quotes and all,
// each on one line. Where groff is not installed there is nothing to
// render it with.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/product_texts.h"

namespace talmor {
namespace {

struct Command {
  int status = -1;
  std::string output;
};

Command run(const std::string& command) {
  Command result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// The page as the build makes it from doc/talmor.1.in.
const std::string kPagePath = std::string(TALMOR_BUILD_DIR) + "/talmor.1";
const std::string kPage = "'" + kPagePath + "'";

// The built page names the program's own version wherever the source has
// the build's, and nothing is left for the build to fill in.
TEST(ManualPageVersion, TheBuiltPageCarriesTheProgramsVersion) {
  std::ifstream in(kPagePath);
  ASSERT_TRUE(in.good()) << kPagePath;
  std::stringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  EXPECT_EQ(page.find('@'), std::string::npos);
  const std::string heading = std::string(".TH TALMOR 1 ");
  const std::size_t at = page.find(heading);
  ASSERT_NE(at, std::string::npos);
  const std::string firstLine = page.substr(at, page.find('\n', at) - at);
  EXPECT_NE(firstLine.find(std::string("\"Talmor ") + kVersionText + "\""), std::string::npos)
      << firstLine;
  EXPECT_NE(page.find(std::string("Print \"") + kProductName + " " + kVersionText + "\"."),
            std::string::npos);
}

class ManualPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("groff -v >/dev/null 2>&1").status != 0) GTEST_SKIP() << "groff is not installed";
  }
};

TEST_F(ManualPage, RendersWithoutWarnings) {
  const Command check = run("groff -man -Tutf8 -ww -z " + kPage + " 2>&1");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.output, "");
}

// A jq filter is typed in quotes: the rendered line that runs jq holds the
// whole filter, its single and double quotes in pairs.
TEST_F(ManualPage, JqExamplesKeepTheirQuotes) {
  const Command page = run("groff -man -Tutf8 -P-cbou " + kPage + " 2>/dev/null");
  ASSERT_EQ(page.status, 0);
  std::istringstream lines(page.output);
  int examples = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" jq ") == std::string::npos || line.find("--json") == std::string::npos) {
      continue;
    }
    ++examples;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\'') % 2, 0) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0) << line;
  }
  EXPECT_GE(examples, 1);
}

}  // namespace
}  // namespace talmor
