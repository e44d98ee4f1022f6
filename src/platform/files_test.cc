/*
 * Checks path lookup, line reading, buffered writing and error codes against real files in a
 * temporary directory. The fixture writes raw bytes with put(), runs them through InputFile or
 * TextOutput, and compares the resulting lines or the bytes that get() reads back. One OpenFiles
 * object is shared by the files of a test, so an output can be refused while an input holds the
 * same file. A derived fixture lowers the process's file size limit to make writes fail. Most
 * tests walk a table of cases and name the failing one in the message.
 */
#include "platform/files.h"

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

namespace talmor {
namespace {

class FilesTest : public testing::Test {
 protected:
  FilesTest() {
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/talmor-files-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  ~FilesTest() override {
    // The overload with an error code does not throw, which matters in a destructor: an exception
    // leaving it would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void put(const std::string& name, std::string_view content) {
    const std::filesystem::path path = dir + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps CR, LF and Ctrl-Z as given. The stream closes at the end of put(), so the
    // bytes are in the file before the code under test opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // A missing file gives an empty string just as an empty file does, so tests that care about
  // existence ask for it separately.
  std::string get(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Leaves its content behind in LOG, which some tests then open again themselves. Each line is
  // copied into a string, because the view from nextLine() need not outlast the next read.
  std::vector<std::string> lines(std::string_view content,
                                 std::size_t bufferSize = InputFile::kDefaultBufferSize) {
    put("LOG", content);
    InputFile input(bufferSize);
    input.open(dir + "/LOG", openFiles);
    std::vector<std::string> read;
    while (!input.atEnd()) read.emplace_back(input.nextLine());
    return read;
  }
  // The failure code of an action, 0 when it succeeds.
  template <typename Action>
  static int codeOf(Action&& action) {
    try {
      action();
    } catch (const Failure& failure) {
      // Only a Failure is turned into a code; an exception of an unrelated type passes through and
      // fails the test.
      return failure.code;
    }
    return 0;
  }

  // Has no slash at its end, so names are appended with one in front.
  std::string dir;
  // Passed to each open, create and extend of a test. It must be the same object for an input and
  // an output if create() is to notice that they meet on one file.
  OpenFiles openFiles;
};

TEST_F(FilesTest, HostPathMatchesComponentsWithoutRegardToCase) {
  put("srv/fido/fd/fd.log", "");
  // Two names that differ only in case. An exact match wins, so fd.log finds itself; FD.LOG
  // matches neither exactly and gets Fd.log, the first in byte order, since 'F' is below 'f'.
  put("two/fd.log", "");
  put("two/Fd.log", "");
  put("Mixed/File.TXT", "");
  struct Case {
    std::string dos;
    std::string host;
  };
  // Directories that exist take their spelling on disk even when the last name is missing, as with
  // TALMOR.LOG. Runs of separators shrink to one and a trailing one goes, except for the root
  // itself, while "." and ".." are kept as components.
  const Case cases[] = {
      {dir + "/SRV/FIDO/FD/FD.LOG", dir + "/srv/fido/fd/fd.log"},
      {dir + "\\SRV\\FIDO\\FD\\FD.LOG", dir + "/srv/fido/fd/fd.log"},
      {dir + "/SRV/FIDO/FD/TALMOR.LOG", dir + "/srv/fido/fd/TALMOR.LOG"},
      {dir + "/TWO/FD.LOG", dir + "/two/Fd.log"},
      {dir + "/two/fd.log", dir + "/two/fd.log"},
      {dir + "/mixed/file.txt", dir + "/Mixed/File.TXT"},
      {dir + "/NOPE/FD.LOG", dir + "/NOPE/FD.LOG"},
      {dir + "//SRV\\/FIDO\\", dir + "/srv/fido"},
      {dir + "/SRV/./FIDO/../FIDO", dir + "/srv/./fido/../fido"},
      // Below a directory that is not there nothing is looked for.
      {dir + "/NOPE/../SRV/FIDO", dir + "/NOPE/../SRV/FIDO"},
      {dir + "/NOPE/SRV/FIDO/FD/FD.LOG", dir + "/NOPE/SRV/FIDO/FD/FD.LOG"},
      {"", ""},
      {"\\", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
}

TEST_F(FilesTest, HostPathGivesANewNameTheLettersTyped) {
  put("srv/fd/Old.Txt", "");
  put("srv/fd/REPORT.TXT", "");
  struct Case {
    std::string dos, typed, host;
  };
  const std::string up = dir + "/SRV/FD/";
  // Spelled Fd although the directory is fd: the results below show fd, because the typed letters
  // count only for components that do not exist.
  const std::string typed = dir + "/srv/Fd/";
  const Case cases[] = {
      // Nothing matches: the letters typed.
      {up + "NEW.TXT", typed + "new.txt", dir + "/srv/fd/new.txt"},
      {up + "NEW.TXT", typed + "New.tXt", dir + "/srv/fd/New.tXt"},
      {up + "NO\\NEW.TXT", typed + "no\\new.txt", dir + "/srv/fd/no/new.txt"},
      // What exists is found whatever was typed.
      {up + "OLD.TXT", typed + "old.txt", dir + "/srv/fd/Old.Txt"},
      {up + "REPORT.TXT", typed + "report.txt", dir + "/srv/fd/REPORT.TXT"},
      // A spelling of another length is no spelling of this path.
      {up + "NEW.TXT", typed + "new.txtx", dir + "/srv/fd/NEW.TXT"},
      {up + "NEW.TXT", "", dir + "/srv/fd/NEW.TXT"},
  };
  // The second argument supplies letters, not a path of its own. "new.txtx" is one character
  // longer than "NEW.TXT", so it cannot be matched up letter by letter and the name stays in
  // capitals.
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos, c.typed), c.host) << c.typed;
}

TEST_F(FilesTest, HostPathOfARelativeNameAndADriveLetter) {
  put("srv/fd.log", "");
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process. The checks below are EXPECTs, which go on
  // after a mismatch, so the line that restores it is still reached.
  std::filesystem::current_path(dir);
  EXPECT_EQ(hostPath("SRV\\FD.LOG"), "srv/fd.log");
  EXPECT_EQ(hostPath(".\\SRV\\FD.LOG"), "./srv/fd.log");
  // The drive letter gets no special meaning: "C:" is looked up like a directory name, is not
  // found here, and so the rest keeps its letters.
  EXPECT_EQ(hostPath("C:\\FD\\FD.LOG"), "C:/FD/FD.LOG");
  std::filesystem::current_path(before);
}

TEST_F(FilesTest, LinesEndAtCrLfLfOrLoneCrAndAFinalCtrlZIsNoText) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string_view content;
    Lines lines;
  };
  // Only a Ctrl-Z in the very last place is dropped, and only one: of two, the first remains as
  // text. The literal before "b" is split because \x1Ab would be read as one hex escape. The last
  // case gives its length, 7, since a plain literal would end at the NUL.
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

TEST_F(FilesTest, LineEndsAndCtrlZAcrossTheReadBuffer) {
  // Put the byte that decides at the last place of the buffer.
  const std::string fill(InputFile::kDefaultBufferSize - 1, 'x');
  using Lines = std::vector<std::string>;
  // The CR is the last byte of the first block and its LF the first of the next. The LF must still
  // be taken as part of the same line end, or an empty line would appear before "y".
  EXPECT_EQ(lines(fill + "\r\ny"), (Lines{fill, "y"}));
  EXPECT_EQ(lines(fill + "\rz"), (Lines{fill, "z"}));
  // Whether this Ctrl-Z is the final byte shows only when a further read finds nothing. In the
  // next check that read finds a "z", and the Ctrl-Z stays in the line.
  EXPECT_EQ(lines(fill + "\x1A"), (Lines{fill}));
  EXPECT_EQ(lines(fill + "\x1Az"), (Lines{fill + "\x1Az"}));
}

// The lines of a log by the rules, one byte at a time.
std::vector<std::string> expectedLines(std::string bytes) {
  // Taken off before splitting, so "a\n" followed by Ctrl-Z gives one line and not a second one
  // holding the mark.
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r') {
      // Steps over the LF of a CR LF pair, which would otherwise end another, empty line.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(bytes[i]);
    }
  }
  // Text after the last line end is a line of its own, but nothing after it is not: "a\n" gives
  // one line, "a" also one, and an empty file none.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST_F(FilesTest, AnyBytesThroughAnyBufferSize) {
  // Line ends, Ctrl-Z and blanks in every position, against buffers that
  // cut lines, CR LF pairs and the 64-byte scans in all places.
  std::mt19937 random(7);
  // An array of characters and not a string literal, so sizeof is exactly the seven choices, with
  // the NUL among them on purpose.
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\x1A', '\0'};
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 400, ' ');
    for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
    // Every fifth round ends in an unbroken run of 200 to 299 bytes, longer than all but the
    // largest buffer below, so a line has to be put together from several reads.
    if (round % 5 == 0) bytes += std::string(200 + random() % 100, 'x');
    const std::vector<std::string> expected = expectedLines(bytes);
    for (std::size_t size : {1, 2, 7, 63, 64, 65, 4096}) {
      ASSERT_EQ(lines(bytes, size), expected) << round << " / " << size;
    }
  }
}

TEST_F(FilesTest, ALineAcrossBlocksOfTheReadAhead) {
  // The unfinished line at the end of a block moves in front of the next
  // one up to the carry room; a longer one, or one over several blocks, is
  // gathered on its own, and the line after it is taken from a block again.
  const std::size_t block = InputFile::kDefaultBufferSize;
  const std::size_t room = InputFile::kCarryRoom;
  // The lengths lie on both sides of the carry room. With block - 2 the first line is empty and
  // its CR LF alone comes before the carried bytes.
  for (std::size_t carried : {std::size_t{0}, std::size_t{1}, room - 1, room, room + 1,
                              block - 2}) {
    // With 0 the line end stands exactly at the start of the second block; with 3 * block the line
    // runs through whole blocks that hold no line end.
    for (std::size_t after : {std::size_t{0}, std::size_t{5}, 3 * block}) {
      // The first line ends `carried` bytes before the end of the first block.
      const std::string first(block - carried - 2, 'a');
      const std::string across = std::string(carried, 'b') + std::string(after, 'c');
      // A short line after the long one shows that reading goes back to the block at the right
      // byte.
      const std::string last(3, 'd');
      EXPECT_EQ(lines(first + "\r\n" + across + "\r\n" + last + "\n"),
                (std::vector<std::string>{first, across, last}))
          << carried << " + " << after;
    }
  }
}

TEST_F(FilesTest, ALineStaysValidWhileTheBufferAnswers) {
  put("LOG", "first\nsecond\nthird");
  // Eight bytes hold "first\n" and just the "se" of the next line, so "second" cannot be given
  // without more bytes.
  InputFile input(8);
  input.open(dir + "/LOG", openFiles);
  ASSERT_FALSE(input.atEnd());
  const std::string_view first = input.nextLine();
  // This answer is what allows the view to be used after the next atEnd(): no read is needed, so
  // the bytes under it stay put. The view is not touched again after the following nextLine().
  ASSERT_TRUE(input.answersFromBuffer());
  EXPECT_FALSE(input.atEnd());
  EXPECT_EQ(first, "first");
  EXPECT_EQ(input.nextLine(), "second");
  EXPECT_EQ(input.nextLine(), "third");
  EXPECT_TRUE(input.atEnd());
}

TEST_F(FilesTest, TheLongestLineAllowed) {
  // The line end does not count towards the limit. One byte more fails both with a line end and at
  // the end of the file.
  const std::string longest(InputFile::kMaxLineLength, 'x');
  EXPECT_EQ(lines(longest + "\r\ny"), (std::vector<std::string>{longest, "y"}));
  EXPECT_EQ(codeOf([&] { lines(longest + "x\n"); }), kCodeOutOfStringSpace);
  EXPECT_EQ(codeOf([&] { lines(longest + "x"); }), kCodeOutOfStringSpace);
}

// After every line the position is where the next one starts, and a read
// from there gives the lines that follow: for every small and every buffer
// size.
TEST_F(FilesTest, PositionAfterEachLineAndReadingOnFromIt) {
  const std::string_view contents[] = {
      "a\r\nbb\ncc\rd", "a\n", "\r", "a\r", "a\r\r\nb", "abc", "a\r\n\x1A", "a\x1A",
      "\x1A\x1A", "\n\r\n\r", "one\ntwo\r\nthree\rfour\n\x1A", "a\rb\r",
  };
  for (const std::string_view content : contents) {
    for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                         std::size_t{64}, InputFile::kDefaultBufferSize}) {
      // Also writes the content to LOG, which the two readers below open, so this call has to come
      // first.
      const std::vector<std::string> all = lines(content, bufferSize);
      InputFile input(bufferSize);
      input.open(dir + "/LOG", openFiles);
      EXPECT_EQ(input.position(), 0u);
      std::size_t count = 0;
      while (!input.atEnd()) {
        input.nextLine();
        ++count;
        // At least 1, as a line uses up one byte or more; the at - 1 below therefore cannot wrap
        // round.
        const std::uint64_t at = input.position();
        InputFile rest(bufferSize);
        rest.open(dir + "/LOG", openFiles, at);
        EXPECT_EQ(rest.position(), at);
        std::vector<std::string> after;
        while (!rest.atEnd()) after.emplace_back(rest.nextLine());
        // A read that starts between the CR and the LF of a line end would
        // take the LF for an empty line: such places are no starts.
        if (content.substr(at - 1, 2) != "\r\n") {
          // What the second reader gives must equal the full list without its first count lines.
          EXPECT_EQ(after, std::vector<std::string>(all.begin() + static_cast<long>(count), all.end()))
              << testing::PrintToString(content) << " from " << at << " buffer " << bufferSize;
        }
      }
      EXPECT_EQ(count, all.size());
      // A final Ctrl-Z is not passed over. For "a\r\n" and Ctrl-Z, four bytes, the position ends
      // at 3, where text could be written on in its place.
      EXPECT_EQ(input.position(), content.back() == '\x1A' ? content.size() - 1 : content.size());
    }
  }
}

TEST_F(FilesTest, ExtendCutsTheFileAndWritesOnCountingItsBytes) {
  put("REPORT", "line 1\r\nline 2\r\nold end\r\n");
  TextOutput out;
  out.create(dir + "/OTHER", openFiles);
  EXPECT_EQ(out.size(), 0u);
  out.writeLine("12345");
  // Five characters and the CR LF.
  EXPECT_EQ(out.size(), 7u);
  out.close();

  // 16 is the length of the first two lines, 8 bytes each with their line ends; "old end" is cut
  // off.
  out.extend(dir + "/REPORT", openFiles, 16);
  EXPECT_EQ(out.size(), 16u);
  // Changes bytes in place without moving the end: the size below grows only by the 9 bytes of
  // "new end" with its line end and by the big block.
  out.overwrite(0, "LINE");
  out.writeLine("new end");
  std::string big(3 * TextOutput::kBufferSize + 5, 'z');
  out.write(big);
  EXPECT_EQ(out.size(), 16u + 9 + big.size());
  out.close();
  EXPECT_EQ(get("REPORT"), "LINE 1\r\nline 2\r\nnew end\r\n" + big);

  // A link is not followed, nor a missing file created.
  put("TARGET", "precious");
  ASSERT_EQ(::symlink((dir + "/TARGET").c_str(), (dir + "/LINK").c_str()), 0);
  // Only some failure is asked for, not a certain code; what matters is that the target of the
  // link keeps its bytes.
  EXPECT_NE(codeOf([&] { out.extend(dir + "/LINK", openFiles, 0); }), 0);
  EXPECT_EQ(codeOf([&] { out.extend(dir + "/MISSING", openFiles, 0); }), 53);
  EXPECT_EQ(get("TARGET"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir + "/MISSING"));
}

// A stop signal is acted on while a line runs on past the bytes at hand,
// however long it is; a line that the bytes at hand hold is still given.
TEST_F(FilesTest, AStopSignalEndsALineThatNeedsMoreBytes) {
  // Stands in for an arriving signal. The destructor clears the note when a case is over, so it
  // cannot end reads in later cases or tests.
  struct Note {
    Note() { stopSignalNote = SIGTERM; }
    ~Note() { stopSignalNote = 0; }
  };
  struct Case {
    std::string content;
    bool aborted;
  };
  // With a buffer of 4096 bytes, "short" is complete in the first block and is given despite the
  // note. The other two have no line end within 20000 bytes, so more must be read and the stop
  // takes effect.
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
    // Set only after open() and atEnd(), so the note is first seen by nextLine().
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

TEST_F(FilesTest, TextOutputWritesCrLfAndReplacesKeepingTheCaseGiven) {
  // Longer than the new text, so leftovers would show if the file were written over without being
  // replaced. It is found from NEW.TXT and keeps its spelling on disk.
  put("New.Txt", "old content that is longer\r\n");
  TextOutput out;
  out.create(dir + "/NEW.TXT", openFiles);
  out.writeLine("a \xC4");
  out.write("b");
  out.endLine();
  out.close();
  EXPECT_EQ(get("New.Txt"), "a \xC4\r\nb\r\n");

  // Nothing matches this name, so the file is made with the letters given.
  out.create(dir + "/Other.Log", openFiles);
  out.writeLine("x");
  out.close();
  EXPECT_EQ(get("Other.Log"), "x\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/OTHER.LOG"));
}

TEST_F(FilesTest, PiecesOfAnySizeArriveInOrderAndFlushWaitsForThem) {
  std::string written;
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  // Marks the end of each piece with '|', so that lost, doubled or swapped pieces show in the
  // comparison. The size must be at least 1, since back() needs a character.
  auto piece = [&](std::size_t size, char c) {
    std::string bytes(size, c);
    bytes.back() = '|';
    out.write(bytes);
    written += bytes;
  };
  piece(10, 'a');
  piece(TextOutput::kBufferSize - 10, 'b');  // fills the buffer exactly
  // More than all buffers hold together, so write() cannot just store it and has to wait for the
  // writing thread to free some.
  piece(TextOutput::kBuffers * TextOutput::kBufferSize + 7, 'c');  // over all
  piece(3, 'd');
  // Without the wait in flush() the read below could miss bytes still held in buffers.
  out.flush();
  std::ifstream soFar(out.writtenSoFarPath(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(soFar), {}), written);
  // The name shows the file only once it is complete.
  EXPECT_FALSE(std::filesystem::exists(dir + "/REPORT"));
  // Sizes run from 1 to 300 and start over, 140500 bytes in all, so pieces meet the buffer ends at
  // many different places.
  for (int i = 0; i < 1000; ++i) piece(1 + i % 300, static_cast<char>('e' + i % 20));
  out.close();
  EXPECT_EQ(get("REPORT"), written);
}

// Regular files made to fail their writes past a size, as a full disk
// would; the writes happen on the writing thread.
class WriteFailures : public FilesTest {
 protected:
  // One full buffer fits and the second is cut after 100 bytes, so the failure comes in the middle
  // of a buffer.
  static constexpr rlim_t kLimit = TextOutput::kBufferSize + 100;
  WriteFailures() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Only the soft limit is lowered. The hard one stays, which lets the destructor raise the soft
    // limit again without privileges.
    rlimit limited = saved_;
    limited.rlim_cur = kLimit;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  }
  // Both settings hold for the whole process and would reach other tests. The limit is lifted
  // before the signal's old handling returns.
  ~WriteFailures() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  // Writes more than the limit allows; a failure may already come here.
  void overfill(TextOutput& out) {
    // The writing thread may fail before or after write() returns, so a Failure is swallowed here
    // and the tests look for it in a later call.
    codeOf([&] { out.write(std::string(3 * TextOutput::kBufferSize, 'x')); });
  }
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
};

TEST_F(WriteFailures, AFailedWriteIsReportedAndStaysReported) {
  put("REPORT", "the old report\r\n");
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  overfill(out);
  EXPECT_EQ(codeOf([&] { out.flush(); }), kCodeDiskFull);
  EXPECT_EQ(out.lastError(), EFBIG);
  // Nothing after the lost bytes was written.
  std::ifstream soFar(out.writtenSoFarPath(), std::ios::binary);
  // Exactly the bytes up to the limit: later buffers must not follow once some bytes are lost, or
  // the file would have a gap.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(soFar), {}), std::string(kLimit, 'x'));
  EXPECT_EQ(codeOf([&] { out.writeLine("more"); out.close(); }), kCodeDiskFull);
  EXPECT_FALSE(out.isOpen());
  // The file that failed is dropped; the old one stays whole.
  EXPECT_TRUE(out.dropped());
  // The new bytes went to another path until completion, so dropping them leaves the old file as
  // it was.
  EXPECT_EQ(get("REPORT"), "the old report\r\n");
}

TEST_F(WriteFailures, CloseReportsAFailureNotYetSeen) {
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  // The byte over the limit is still in the buffer when close() comes.
  out.write(std::string(kLimit + 1, 'x'));
  // One buffer goes out and 101 bytes remain, of which 100 still fit. The last one fails only
  // during close(), which must not lose that error.
  EXPECT_EQ(codeOf([&] { out.close(); }), kCodeDiskFull);
  EXPECT_EQ(out.lastError(), EFBIG);
}

TEST_F(WriteFailures, CloseQuietlyEndsWithAFailurePendingAndTheNextFileIsSound) {
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  overfill(out);
  out.closeQuietly();
  EXPECT_FALSE(out.isOpen());
  // The same object starts again: neither the pending failure nor its error number may carry over.
  // The six bytes written here are well below the limit.
  out.create(dir + "/NEXT", openFiles);
  out.writeLine("fine");
  EXPECT_EQ(codeOf([&] { out.close(); }), 0);
  EXPECT_EQ(out.lastError(), 0);
  EXPECT_EQ(get("NEXT"), "fine\r\n");
}

TEST_F(FilesTest, HostErrorsBecomeFailureCodes) {
  put("fd/fd.log", "line\r\n");
  put("plain", "");
  // Shared by the cases, so a failed open or create must leave the object usable for the next one.
  InputFile input;
  TextOutput output;
  struct Case {
    const char* what;
    std::function<void()> action;
    int code;
  };
  // A missing file and a missing directory are both ENOENT to the host but get different codes
  // here. The name of 300 letters is over the usual limit of 255 bytes.
  const Case cases[] = {
      {"missing log", [&] { input.open(dir + "/fd/none.log", openFiles); },
       kCodeFileNotFound},
      {"missing directory", [&] { input.open(dir + "/nodir/fd.log", openFiles); },
       kCodePathNotFound},
      {"file as directory", [&] { input.open(dir + "/plain/fd.log", openFiles); },
       kCodePathNotFound},
      {"directory as log", [&] { input.open(dir + "/FD", openFiles); },
       kCodePathFileAccess},
      {"empty name", [&] { input.open("", openFiles); }, kCodeBadFileName},
      {"output in missing directory",
       [&] { output.create(dir + "/nodir/TALMOR.LOG", openFiles); },
       kCodePathNotFound},
      {"directory as output", [&] { output.create(dir + "/fd", openFiles); },
       kCodePathFileAccess},
      {"name too long",
       [&] { output.create(dir + "/" + std::string(300, 'N'), openFiles); },
       kCodeBadFileName},
      {"disk full",
       [&] {
         // Linux's /dev/full opens normally and fails writes with ENOSPC, so the error comes from
         // writing or closing and not from create().
         output.create("/dev/full", openFiles);
         output.writeLine("x");
         output.close();
       },
       kCodeDiskFull},
  };
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.action), c.code) << c.what;
}

TEST_F(FilesTest, CreatingAFileThatIsOpenFailsWithoutTouchingIt) {
  put("fd/fd.log", "line\r\n");
  ::link((dir + "/fd/fd.log").c_str(), (dir + "/fd/same.log").c_str());
  InputFile input;
  input.open(dir + "/FD/FD.LOG", openFiles);
  TextOutput output;
  // The same file by its own name, in other case, and through a hard link. The link has a
  // different name, so comparing paths would not be enough.
  for (const char* name : {"/fd/fd.log", "/FD/FD.LOG", "/fd/SAME.LOG"}) {
    EXPECT_EQ(codeOf([&] { output.create(dir + name, openFiles); }),
              kCodeFileAlreadyOpen)
        << name;
  }
  EXPECT_EQ(get("fd/fd.log"), "line\r\n");
  // Once closed, the same file may be replaced.
  input.close();
  EXPECT_EQ(codeOf([&] { output.create(dir + "/fd/fd.log", openFiles); }), 0);
  output.close();
  // Created and closed without a write, so the old line is gone.
  EXPECT_EQ(get("fd/fd.log"), "");
}

TEST_F(FilesTest, TheHostErrorOfAFailedCreateIsKept) {
  TextOutput output;
  EXPECT_EQ(codeOf([&] { output.create(dir + "/nodir/TALMOR.ERR", openFiles); }),
            kCodePathNotFound);
  // The raw host error is kept beside the code: ENOENT here, though the failure says that the path
  // was not found. A create that succeeds sets it back to 0.
  EXPECT_EQ(output.lastError(), ENOENT);
  EXPECT_EQ(codeOf([&] { output.create(dir + "/OK.ERR", openFiles); }), 0);
  EXPECT_EQ(output.lastError(), 0);
}

TEST(FailureCodes, ForHostErrors) {
  struct Case {
    int error;
    int code;
  };
  // ENOENT alone means a missing file here; telling a missing directory from it is left to the
  // code that opens files.
  const Case cases[] = {
      {ENOENT, kCodeFileNotFound},     {ENOTDIR, kCodePathNotFound},
      {ENAMETOOLONG, kCodeBadFileName}, {EINVAL, kCodeBadFileName},
      {EISDIR, kCodePathFileAccess},    {EACCES, kCodePermissionDenied},
      {EPERM, kCodePermissionDenied},   {EROFS, kCodePermissionDenied},
      {ENOSPC, kCodeDiskFull},          {EDQUOT, kCodeDiskFull},
      {EIO, kCodeDeviceIo},             {EMFILE, kCodeTooManyFiles},
      {ENFILE, kCodeTooManyFiles},      {ENOMEM, kCodeOutOfMemory},
      {ENOMEDIUM, kCodeDiskNotReady},   {EBADF, kCodeDeviceIo},
  };
  for (const Case& c : cases) EXPECT_EQ(failureCodeForErrno(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace talmor
