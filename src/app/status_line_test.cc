#include "app/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmor {
namespace {

// The shortening done the slow way, one character per pass from whichever
// path is then the longer (the log path on a tie): the reference.
std::string oneAtATime(const std::string& log, const std::string& report) {
  std::size_t logCut = 0;
  std::size_t reportCut = 0;
  auto shown = [](const std::string& path, std::size_t cut) {
    return cut == 0 ? path : "..." + path.substr(cut + 3);
  };
  auto text = [&]() {
    return "Processing Log... " + shown(log, logCut) + " into " + shown(report, reportCut);
  };
  while (text().size() > 79) {
    const std::size_t logLength = shown(log, logCut).size();
    const std::size_t reportLength = shown(report, reportCut).size();
    if (logLength >= reportLength && logLength > 3) {
      logCut = logCut == 0 ? 1 : logCut + 1;
    } else if (reportLength > 3) {
      reportCut = reportCut == 0 ? 1 : reportCut + 1;
    } else {
      break;
    }
  }
  return text();
}

// A path whose every character tells its place, so that a cut in the wrong
// place shows.
std::string path(std::size_t length, char first) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(static_cast<char>(first + static_cast<char>(i % 23)));
  }
  return text;
}

TEST(StatusLine, SameAsOneCharacterAtATime) {
  // Around the room of 55 for both paths together, ties and differences of
  // one, one path empty or of 3 characters, and long paths.
  const std::vector<std::size_t> lengths = {0,  1,  2,  3,  4,  5,  10, 26, 27, 28,
                                            29, 30, 31, 50, 51, 52, 53, 54, 55, 56,
                                            57, 58, 61, 79, 80, 81, 120, 121, 400};
  for (const std::size_t logLength : lengths) {
    for (const std::size_t reportLength : lengths) {
      const std::string log = path(logLength, 'A');
      const std::string report = path(reportLength, 'a');
      EXPECT_EQ(statusLineText(log, report), oneAtATime(log, report))
          << logLength << " " << reportLength;
    }
  }
}

TEST(StatusLine, Examples) {
  struct Case {
    std::string log, report, text;
  };
  const Case cases[] = {
      {"C:\\FD\\FD.LOG", "C:\\FD\\TALMOR.LOG",
       "Processing Log... C:\\FD\\FD.LOG into C:\\FD\\TALMOR.LOG"},
      // 56 characters of paths: one comes off the log path, on the tie.
      {std::string(28, 'L'), std::string(28, 'R'),
       "Processing Log... ..." + std::string(24, 'L') + " into " + std::string(28, 'R')},
      // The report path is the longer one and alone loses characters.
      {"/FD/FD.LOG", "/VERY/LONG/" + std::string(60, 'x') + "/TALMOR.LOG",
       "Processing Log... /FD/FD.LOG into ..." + std::string(31, 'x') + "/TALMOR.LOG"},
  };
  for (const Case& c : cases) {
    const std::string text = statusLineText(c.log, c.report);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), 79u);
  }
}

// Paths as long as the longest argument or variable the system allows.
TEST(StatusLine, LongPathsKeepTheirRightEnds) {
  const std::string log = "/" + std::string(130000, 'd') + "/FD.LOG";
  const std::string report = "/" + std::string(130000, 'd') + "/TALMOR.LOG";
  const std::string text = statusLineText(log, report);
  EXPECT_EQ(text.size(), 79u);
  EXPECT_EQ(text, "Processing Log... ..." + std::string(17, 'd') + "/FD.LOG into ..." +
                      std::string(14, 'd') + "/TALMOR.LOG");
}

}  // namespace
}  // namespace talmor
