/*
 * Checks the splitting of a log into chunks against the lines an InputFile reads from the same
 * bytes. The fixture writes a content to LOG, notes where each line starts as the reader walks
 * through it, then splits that file at several chunk sizes and thread counts and compares bounds,
 * first line numbers and line counts. Two tests feed it hand-picked and random contents. The other
 * two state their numbers themselves, for a split that begins inside a file and for countIn()
 * alone.
 */
#include "parallel/line_ends.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/file_fixture.h"

namespace talmor {
namespace {

class LineEndsTest : public FileFixture {
 protected:
  // Where each line starts as the reader takes them, and the file's size.
  std::vector<std::uint64_t> lineStarts(std::string_view content) {
    put("LOG", content);
    InputFile input(7);
    input.open(dir + "/LOG", openFiles);
    std::vector<std::uint64_t> starts;
    // The position is taken before nextLine() moves on, so it is the start of the line about to be
    // read.
    while (!input.atEnd()) {
      starts.push_back(input.position());
      input.nextLine();
    }
    input.close();
    return starts;
  }

  // Splits `content` at every chunk size and thread count and checks each
  // chunk against the reader's own lines.
  void checkEverySplit(std::string_view content, const std::vector<std::uint64_t>& chunkSizes) {
    // This call also writes LOG, so it must come before the open() below.
    const std::vector<std::uint64_t> starts = lineStarts(content);
    const int fd = ::open((dir + "/LOG").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const std::uint64_t chunkSize : chunkSizes) {
      // With more threads than chunks, split() starts fewer helpers; the result must be the same
      // for each count.
      for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(content.substr(0, 40)))
                                        << " chunk " << chunkSize << " threads " << threads);
        const std::vector<LogChunk> chunks =
            LineEnds::split(fd, 0, content.size(), chunkSize, threads, 1);
        // Each chunk must begin where the one before ended, without gap or overlap. The last end
        // is not compared with the content's size, because a closing Ctrl-Z lies in no chunk.
        std::uint64_t at = 0;
        std::uint64_t lines = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
          const LogChunk& chunk = chunks[i];
          ASSERT_EQ(chunk.begin, at);
          ASSERT_GT(chunk.end, chunk.begin);
          const bool last = i + 1 == chunks.size();
          if (!last) {
            EXPECT_GE(chunk.end - chunk.begin, chunkSize);
          }
          // Its first line is a line of the reader's, numbered as it counts.
          std::size_t index = 0;
          while (index < starts.size() && starts[index] < chunk.begin) ++index;
          ASSERT_LT(index, starts.size());
          EXPECT_EQ(starts[index], chunk.begin);
          EXPECT_EQ(chunk.firstLine, index + 1);
          std::uint64_t inside = 0;
          for (const std::uint64_t start : starts) inside += start >= chunk.begin && start < chunk.end;
          EXPECT_EQ(chunk.lines, inside);
          lines += chunk.lines;
          at = chunk.end;
        }
        EXPECT_EQ(lines, starts.size());
        // A content that is a lone Ctrl-Z has no line and so may give no chunk.
        if (!starts.empty()) {
          EXPECT_FALSE(chunks.empty());
        }
      }
    }
    ::close(fd);
  }
};

TEST_F(LineEndsTest, ChunksBeginAtTheReadersLinesWithTheirNumbers) {
  const std::string_view cases[] = {
      "",
      "a\r\nb\nc\rd",
      "a\n",
      "\n",
      "\r",
      "a\r\r\nb",
      "\n\r\n\r",
      "a\x1A",
      "a\r\n\x1A",
      "\x1A",
      "\x1A\x1A",
      "a\x1A" "b\n",
      "one line without any line end at all",
      "\r\r\r\r\n\n\n\r\n\r",
  };
  for (const std::string_view content : cases) {
    checkEverySplit(content, {1, 2, 3, 5, 100});
  }
}

TEST_F(LineEndsTest, AnyBytesAtAnySplit) {
  // Line ends of every kind at every place of the 64-byte blocks the
  // count looks at, and CR LF pairs cut at chunk ends.
  std::mt19937 random(23);
  // Line ends are frequent here, so that pairs often straddle a block or chunk end. A Ctrl-Z
  // inside the content stays text; only one in the last byte is dropped.
  const char alphabet[] = {'a', 'b', '\r', '\n', '\x1A', ' '};
  for (const std::size_t size : {63u, 64u, 65u, 200u, 1000u}) {
    std::string content(size, ' ');
    for (char& c : content) c = alphabet[random() % sizeof alphabet];
    checkEverySplit(content, {1, 2, 63, 64, 65, 333});
  }
}

TEST_F(LineEndsTest, ARangeFromALineStartIsNumberedFromTheGivenLine) {
  const std::string content = "x\r\ny\rz\nlast";
  put("LOG", content);
  const int fd = ::open((dir + "/LOG").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // From 3 the nominal end is 5, just after the lone CR, so a line starts there; from 5 it is 7,
  // just after the LF. From 7 it is 9, inside "last", and the chunk runs on to 11.
  const std::vector<LogChunk> chunks = LineEnds::split(fd, 3, content.size(), 2, 2, 2);
  ::close(fd);
  ASSERT_EQ(chunks.size(), 3u);
  const std::uint64_t expected[][4] = {{3, 5, 2, 1}, {5, 7, 3, 1}, {7, 11, 4, 1}};
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].begin, expected[i][0]) << i;
    EXPECT_EQ(chunks[i].end, expected[i][1]) << i;
    EXPECT_EQ(chunks[i].firstLine, expected[i][2]) << i;
    EXPECT_EQ(chunks[i].lines, expected[i][3]) << i;
  }
}

// Blocks of 64 bytes go through the masks, shorter ones and remainders through the byte loop. With
// 63 CRs and a LF, the last CR belongs to the LF, which leaves 62 + 1 = 63 ends. With 64 CRs and a
// LF as the next byte, the last CR is left for that LF's block: 63.
TEST(LineEndsCount, MasksAndTheByteAfterDecideEachCr) {
  const struct {
    std::string bytes;
    int next;
    std::uint64_t ends;
  } cases[] = {
      {"", -1, 0},
      {"\r", -1, 1},
      {"\r", '\n', 0},
      {"\r", 'x', 1},
      {std::string(63, 'x') + "\r", '\n', 0},
      {std::string(63, 'x') + "\r", -1, 1},
      {std::string(63, 'x') + "\r\n", -1, 1},
      {std::string(63, '\r') + "\n", -1, 63},
      {std::string(128, '\n'), -1, 128},
      {std::string(64, '\r'), '\n', 63},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineEnds::countIn(c.bytes.data(), c.bytes.size(), c.next), c.ends)
        << testing::PrintToString(c.bytes) << " " << c.next;
  }
}

}  // namespace
}  // namespace talmor
