#include "platform/input_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "failure/run_end.h"
#include "platform/signals.h"
#include "support/file_fixture.h"

namespace talmor {
namespace {

class InputFileTest : public FileFixture {};

TEST_F(InputFileTest, LinesEndAtCrLfLfOrLoneCrAndAFinalCtrlZIsNoText) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string_view content;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"\r", {""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n\r\n\r", {"", "", ""}},
      {"a\x1A", {"a"}},
      {"a\r\n\x1A", {"a"}},
      {"\x1A", {}},
      {"\x1A\x1A", {"\x1A"}},
      {"a\x1A" "b\n", {"a\x1A" "b"}},
      {std::string_view("a\0b\tc \n", 7), {std::string("a\0b\tc ", 6)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines(c.content), c.lines) << testing::PrintToString(c.content);
  }
}

TEST_F(InputFileTest, LineEndsAndCtrlZAcrossTheReadBuffer) {
  // Put the byte that decides at the last place of the buffer.
  const std::string fill(InputFile::kDefaultBufferSize - 1, 'x');
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines(fill + "\r\ny"), (Lines{fill, "y"}));
  EXPECT_EQ(lines(fill + "\rz"), (Lines{fill, "z"}));
  EXPECT_EQ(lines(fill + "\x1A"), (Lines{fill}));
  EXPECT_EQ(lines(fill + "\x1Az"), (Lines{fill + "\x1Az"}));
}

// The lines of a log by the rules, one byte at a time.
std::vector<std::string> expectedLines(std::string bytes) {
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r') {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(bytes[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST_F(InputFileTest, AnyBytesThroughAnyBufferSize) {
  // Line ends, Ctrl-Z and blanks in every position, against buffers that
  // cut lines, CR LF pairs and the 64-byte scans in all places.
  std::mt19937 random(7);
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\x1A', '\0'};
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 400, ' ');
    for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
    if (round % 5 == 0) bytes += std::string(200 + random() % 100, 'x');
    const std::vector<std::string> expected = expectedLines(bytes);
    for (std::size_t size : {1, 2, 7, 63, 64, 65, 4096}) {
      ASSERT_EQ(lines(bytes, size), expected) << round << " / " << size;
    }
  }
}

TEST_F(InputFileTest, ALineAcrossBlocksOfTheReadAhead) {
  // The unfinished line at the end of a block moves in front of the next
  // one up to the carry room; a longer one, or one over several blocks, is
  // gathered on its own, and the line after it is taken from a block again.
  const std::size_t block = InputFile::kDefaultBufferSize;
  const std::size_t room = InputFile::kCarryRoom;
  for (std::size_t carried : {std::size_t{0}, std::size_t{1}, room - 1, room, room + 1,
                              block - 2}) {
    for (std::size_t after : {std::size_t{0}, std::size_t{5}, 3 * block}) {
      // The first line ends `carried` bytes before the end of the first block.
      const std::string first(block - carried - 2, 'a');
      const std::string across = std::string(carried, 'b') + std::string(after, 'c');
      const std::string last(3, 'd');
      EXPECT_EQ(lines(first + "\r\n" + across + "\r\n" + last + "\n"),
                (std::vector<std::string>{first, across, last}))
          << carried << " + " << after;
    }
  }
}

TEST_F(InputFileTest, ALineStaysValidWhileTheBufferAnswers) {
  put("LOG", "first\nsecond\nthird");
  InputFile input(8);
  input.open(dir + "/LOG", openFiles);
  ASSERT_FALSE(input.atEnd());
  const std::string_view first = input.nextLine();
  ASSERT_TRUE(input.answersFromBuffer());
  EXPECT_FALSE(input.atEnd());
  EXPECT_EQ(first, "first");
  EXPECT_EQ(input.nextLine(), "second");
  EXPECT_EQ(input.nextLine(), "third");
  EXPECT_TRUE(input.atEnd());
}

TEST_F(InputFileTest, TheLongestLineAllowed) {
  const std::string longest(InputFile::kMaxLineLength, 'x');
  EXPECT_EQ(lines(longest + "\r\ny"), (std::vector<std::string>{longest, "y"}));
  EXPECT_EQ(codeOf([&] { lines(longest + "x\n"); }), kCodeOutOfStringSpace);
  EXPECT_EQ(codeOf([&] { lines(longest + "x"); }), kCodeOutOfStringSpace);
}

// Told to, the reader passes over a longer line to its end: it comes out
// empty and marked, the lines after it as they are, and the position
// after it is where the next line starts.
TEST_F(InputFileTest, ALongerLineIsPassedOverWhenSkipped) {
  const std::string tooLong(InputFile::kMaxLineLength + 70000, 'x');
  const struct {
    std::string end;
    bool last;
  } cases[] = {{"\n", false}, {"\r\n", false}, {"\r", false}, {"", true}};
  for (const auto& c : cases) {
    const std::string before = "a\r\n";
    put("LOG", before + tooLong + c.end + (c.last ? "" : "b\nc"));
    for (const std::size_t bufferSize : {std::size_t{4096}, InputFile::kDefaultBufferSize}) {
      InputFile input(bufferSize);
      input.skipOverlongLines(true);
      input.open(dir + "/LOG", openFiles);
      std::vector<std::string> got;
      std::vector<bool> marked;
      std::vector<std::uint64_t> positions;
      while (!input.atEnd()) {
        got.emplace_back(input.nextLine());
        marked.push_back(input.lastLineOverlong());
        positions.push_back(input.position());
      }
      const std::uint64_t afterLong = before.size() + tooLong.size() + c.end.size();
      if (c.last) {
        EXPECT_EQ(got, (std::vector<std::string>{"a", ""}));
        EXPECT_EQ(marked, (std::vector<bool>{false, true}));
        EXPECT_EQ(positions, (std::vector<std::uint64_t>{before.size(), afterLong}));
      } else {
        EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b", "c"})) << c.end.size();
        EXPECT_EQ(marked, (std::vector<bool>{false, true, false, false})) << c.end.size();
        EXPECT_EQ(positions, (std::vector<std::uint64_t>{before.size(), afterLong, afterLong + 2,
                                                          afterLong + 3}))
            << c.end.size();
      }
    }
  }
}

// After every line the position is where the next one starts, and a read
// from there gives the lines that follow: for every small and every buffer
// size.
TEST_F(InputFileTest, PositionAfterEachLineAndReadingOnFromIt) {
  const std::string_view contents[] = {
      "a\r\nbb\ncc\rd", "a\n", "\r", "a\r", "a\r\r\nb", "abc", "a\r\n\x1A", "a\x1A",
      "\x1A\x1A", "\n\r\n\r", "one\ntwo\r\nthree\rfour\n\x1A", "a\rb\r",
  };
  for (const std::string_view content : contents) {
    for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                         std::size_t{64}, InputFile::kDefaultBufferSize}) {
      const std::vector<std::string> all = lines(content, bufferSize);
      InputFile input(bufferSize);
      input.open(dir + "/LOG", openFiles);
      EXPECT_EQ(input.position(), 0u);
      std::size_t count = 0;
      while (!input.atEnd()) {
        input.nextLine();
        ++count;
        const std::uint64_t at = input.position();
        InputFile rest(bufferSize);
        rest.open(dir + "/LOG", openFiles, at);
        EXPECT_EQ(rest.position(), at);
        std::vector<std::string> after;
        while (!rest.atEnd()) after.emplace_back(rest.nextLine());
        // A read that starts between the CR and the LF of a line end would
        // take the LF for an empty line: such places are no starts.
        if (content.substr(at - 1, 2) != "\r\n") {
          EXPECT_EQ(after, std::vector<std::string>(all.begin() + static_cast<long>(count), all.end()))
              << testing::PrintToString(content) << " from " << at << " buffer " << bufferSize;
        }
      }
      EXPECT_EQ(count, all.size());
      EXPECT_EQ(input.position(), content.back() == '\x1A' ? content.size() - 1 : content.size());
    }
  }
}

TEST_F(InputFileTest, AStopSignalEndsALineThatNeedsMoreBytes) {
  struct Note {
    Note() { stopSignalNote = SIGTERM; }
    ~Note() { stopSignalNote = 0; }
  };
  struct Case {
    std::string content;
    bool aborted;
  };
  const Case cases[] = {
      {"short\r\n" + std::string(20000, 'x'), false},
      {std::string(20000, '\0'), true},
      {std::string(20000, 'x') + "\r\nshort\r\n", true},
  };
  for (const Case& c : cases) {
    put("LOG", c.content);
    InputFile input(4096);
    input.open(dir + "/LOG", openFiles);
    ASSERT_FALSE(input.atEnd());
    const Note note;
    bool aborted = false;
    std::string line;
    try {
      line = input.nextLine();
    } catch (const Aborted&) {
      aborted = true;
    }
    EXPECT_EQ(aborted, c.aborted) << c.content.substr(0, 8);
    if (!c.aborted) {
      EXPECT_EQ(line, "short");
    }
    input.close();
  }
}

}  // namespace
}  // namespace talmor
