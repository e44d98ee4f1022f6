/*
 * Writes gzip files into a temporary directory and reads them back through GzLines, checking the
 * text of the lines, the overlong mark and the exception for damaged data. Lines to be compared
 * are copied into strings at once, because a view holds only until the next call of next().
 */
#include "binkd/gz_lines.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "failure/run_end.h"
#include "platform/input_file.h"
#include "support/temp_directory.h"

namespace talmor {
namespace {

void writeGzip(const std::string& path, const std::string& text) {
  gzFile file = gzopen(path.c_str(), "wb");
  // A failed ASSERT returns from this helper only; the calling test goes on with the failure
  // recorded.
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  // gzclose writes out what is still buffered and the trailer, so a write error may show only
  // here.
  ASSERT_EQ(gzclose(file), Z_OK);
}

TEST(GzLines, TheLinesWithoutTheirEndsAndALastLineWithoutOne) {
  TempDirectory d;
  writeGzip(d.path("binkd.2.gz"), "+ 25 Dec 11:41:06 [1] a\r\n\n- 25 Dec 11:41:07 [1] b\nlast");
  GzLines lines;
  lines.open(d.path("binkd.2.gz"));
  std::vector<std::string> got;
  for (std::string_view line; lines.next(line);) got.emplace_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"+ 25 Dec 11:41:06 [1] a", "", "- 25 Dec 11:41:07 [1] b", "last"}));
}

// A line longer than a log line can be is read past without being kept
// (it comes out empty, marked), the lines after it as they are, a last
// one too; damaged data names the file.
TEST(GzLines, ALineBeyondTheLimitIsReadPastAndDamagedDataEndsTheReading) {
  TempDirectory d;
  // The long line is followed by another, then is itself the last without a line end: next() finds
  // its newline in the first case and runs out of data in the second.
  for (const std::string& end : {std::string("\r\n- 25 Dec 11:41:07 [1] b\n"), std::string()}) {
    writeGzip(d.path("long.gz"), "+ 25 Dec 11:41:06 [1] a\n" +
                                     std::string(InputFile::kMaxLineLength + 70000, 'x') + end);
    GzLines lines;
    lines.open(d.path("long.gz"));
    std::vector<std::string> got;
    std::vector<bool> overlong;
    for (std::string_view line; lines.next(line);) {
      got.emplace_back(line);
      overlong.push_back(lines.overlong());
    }
    if (end.empty()) {
      EXPECT_EQ(got, (std::vector<std::string>{"+ 25 Dec 11:41:06 [1] a", ""}));
      EXPECT_EQ(overlong, (std::vector<bool>{false, true}));
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{"+ 25 Dec 11:41:06 [1] a", "", "- 25 Dec 11:41:07 [1] b"}));
      EXPECT_EQ(overlong, (std::vector<bool>{false, true, false}));
    }
  }
  std::string_view line;
  writeGzip(d.path("cut.gz"), std::string(100000, 'y') + "\n");
  std::string bytes = d.readFile("cut.gz");
  // The first half keeps the gzip header but loses the trailer, so open() succeeds and next()
  // throws.
  d.writeFile("cut.gz", bytes.substr(0, bytes.size() / 2));
  GzLines cut;
  cut.open(d.path("cut.gz"));
  try {
    while (cut.next(line)) {
    }
    ADD_FAILURE() << "a file cut short read to its end";
  } catch (const GzDamaged& damaged) {
    EXPECT_EQ(damaged.path, d.path("cut.gz"));
  }
}

}  // namespace
}  // namespace talmor
