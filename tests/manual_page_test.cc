// The manual page as groff renders it for a terminal: no warnings, and the
// example command lines come out as they are to be typed, quotes and all,
// each on one line. Where groff is not installed there is nothing to
// render it with.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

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

const std::string kPage = std::string("'") + TALMOR_SOURCE_DIR + "/doc/talmor.1'";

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
