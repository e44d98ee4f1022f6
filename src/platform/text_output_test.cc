#include "platform/text_output.h"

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
#include <thread>
#include <vector>

#include "failure/run_end.h"
#include "platform/input_file.h"
#include "platform/signals.h"
#include "support/file_fixture.h"

namespace talmor {
namespace {

class TextOutputTest : public FileFixture {};

TEST_F(TextOutputTest, ExtendCutsTheFileAndWritesOnCountingItsBytes) {
  put("REPORT", "line 1\r\nline 2\r\nold end\r\n");
  TextOutput out;
  out.create(dir + "/OTHER", openFiles);
  EXPECT_EQ(out.size(), 0u);
  out.writeLine("12345");
  EXPECT_EQ(out.size(), 7u);
  out.close();

  out.extend(dir + "/REPORT", openFiles, 16);
  EXPECT_EQ(out.size(), 16u);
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
  EXPECT_NE(codeOf([&] { out.extend(dir + "/LINK", openFiles, 0); }), 0);
  EXPECT_EQ(codeOf([&] { out.extend(dir + "/MISSING", openFiles, 0); }), 53);
  EXPECT_EQ(get("TARGET"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir + "/MISSING"));
}

// A stop signal is acted on while a line runs on past the bytes at hand,
// however long it is; a line that the bytes at hand hold is still given.
TEST_F(TextOutputTest, TextOutputWritesCrLfAndReplacesKeepingTheCaseGiven) {
  put("New.Txt", "old content that is longer\r\n");
  TextOutput out;
  out.create(dir + "/NEW.TXT", openFiles);
  out.writeLine("a \xC4");
  out.write("b");
  out.endLine();
  out.close();
  EXPECT_EQ(get("New.Txt"), "a \xC4\r\nb\r\n");

  out.create(dir + "/Other.Log", openFiles);
  out.writeLine("x");
  out.close();
  EXPECT_EQ(get("Other.Log"), "x\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/OTHER.LOG"));
}

TEST_F(TextOutputTest, PiecesOfAnySizeArriveInOrderAndFlushWaitsForThem) {
  std::string written;
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  auto piece = [&](std::size_t size, char c) {
    std::string bytes(size, c);
    bytes.back() = '|';
    out.write(bytes);
    written += bytes;
  };
  piece(10, 'a');
  piece(TextOutput::kBufferSize - 10, 'b');  // fills the buffer exactly
  piece(TextOutput::kBuffers * TextOutput::kBufferSize + 7, 'c');  // over all
  piece(3, 'd');
  out.flush();
  std::ifstream soFar(out.writtenSoFarPath(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(soFar), {}), written);
  // The name shows the file only once it is complete.
  EXPECT_FALSE(std::filesystem::exists(dir + "/REPORT"));
  for (int i = 0; i < 1000; ++i) piece(1 + i % 300, static_cast<char>('e' + i % 20));
  out.close();
  EXPECT_EQ(get("REPORT"), written);
}

// Written to memory, the bytes are the sink's, kept with their room from
// one use to the next; an abandoned output leaves none.
TEST_F(TextOutputTest, WrittenToMemoryTheBytesStayInTheSinkWithTheirRoom) {
  TextBytes sink;
  TextOutput out;
  std::string expected;
  out.attachMemory(sink);
  EXPECT_TRUE(out.isOpen());
  EXPECT_FALSE(out.takesRoom());
  for (int i = 0; i < 3000; ++i) {
    const std::string piece(1 + (i * 37) % 1500, static_cast<char>('a' + i % 26));
    out.write(piece);
    expected += piece;
  }
  out.writeLine("end");
  expected += "end\r\n";
  EXPECT_EQ(out.size(), expected.size());
  out.flush();
  EXPECT_EQ(sink.part(0, sink.size), expected);
  out.close();
  EXPECT_FALSE(out.isOpen());
  ASSERT_EQ(sink.size, expected.size());
  EXPECT_EQ(sink.part(0, sink.size), expected);
  EXPECT_EQ(sink.part(3, 10), expected.substr(3, 7));

  // Again from the start, in the same room.
  const std::size_t room = sink.capacity;
  const char* bytes = sink.bytes.get();
  out.attachMemory(sink);
  EXPECT_EQ(out.size(), 0u);
  out.writeLine("second");
  out.close();
  EXPECT_EQ(sink.part(0, sink.size), "second\r\n");
  EXPECT_EQ(sink.capacity, room);
  EXPECT_EQ(sink.bytes.get(), bytes);

  out.attachMemory(sink);
  out.write("dropped");
  out.abandon();
  EXPECT_EQ(sink.size, 0u);
  // A file after it is written as ever.
  out.create(dir + "/REPORT", openFiles);
  out.writeLine("file");
  out.close();
  EXPECT_EQ(get("REPORT"), "file\r\n");
}

// Room left in the file is filled in place from other threads, while the
// file is written on around it: rooms in a row, a room between long
// pieces, a room as the file's last bytes.
TEST_F(TextOutputTest, RoomLeftIsFilledInPlaceAroundWhatIsWrittenOn) {
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  ASSERT_TRUE(out.takesRoom());
  std::string expected;
  std::vector<std::thread> fillers;
  const auto room = [&](std::size_t size, char c) {
    const std::uint64_t at = out.leaveRoom(size);
    EXPECT_EQ(at, expected.size());
    expected.append(size, c);
    fillers.emplace_back([&out, at, size, c] {
      EXPECT_EQ(out.writeInPlace(at, std::string(size, c)), 0);
    });
  };
  room(5, 'a');
  room(7, 'b');
  out.write("cc");
  expected += "cc";
  room(3, 'd');
  const std::string longer(2 * TextOutput::kBufferSize + 11, 'e');
  out.write(longer);
  expected += longer;
  room(TextOutput::kBufferSize, 'f');
  room(1, 'g');
  out.flush();
  EXPECT_EQ(out.size(), expected.size());
  for (std::thread& filler : fillers) filler.join();
  out.close();
  EXPECT_EQ(get("REPORT"), expected);
}

// Regular files made to fail their writes past a size, as a full disk
// would; the writes happen on the writing thread.
class WriteFailures : public TextOutputTest {
 protected:
  static constexpr rlim_t kLimit = TextOutput::kBufferSize + 100;
  WriteFailures() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = kLimit;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  }
  ~WriteFailures() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  // Writes more than the limit allows; a failure may already come here.
  void overfill(TextOutput& out) {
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
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(soFar), {}), std::string(kLimit, 'x'));
  EXPECT_EQ(codeOf([&] { out.writeLine("more"); out.close(); }), kCodeDiskFull);
  EXPECT_FALSE(out.isOpen());
  // The file that failed is dropped; the old one stays whole.
  EXPECT_TRUE(out.dropped());
  EXPECT_EQ(get("REPORT"), "the old report\r\n");
}

TEST_F(WriteFailures, CloseReportsAFailureNotYetSeen) {
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  // The byte over the limit is still in the buffer when close() comes.
  out.write(std::string(kLimit + 1, 'x'));
  EXPECT_EQ(codeOf([&] { out.close(); }), kCodeDiskFull);
  EXPECT_EQ(out.lastError(), EFBIG);
}

TEST_F(WriteFailures, CloseQuietlyEndsWithAFailurePendingAndTheNextFileIsSound) {
  TextOutput out;
  out.create(dir + "/REPORT", openFiles);
  overfill(out);
  out.closeQuietly();
  EXPECT_FALSE(out.isOpen());
  out.create(dir + "/NEXT", openFiles);
  out.writeLine("fine");
  EXPECT_EQ(codeOf([&] { out.close(); }), 0);
  EXPECT_EQ(out.lastError(), 0);
  EXPECT_EQ(get("NEXT"), "fine\r\n");
}

TEST_F(TextOutputTest, CreatingAFileThatIsOpenFailsWithoutTouchingIt) {
  put("fd/fd.log", "line\r\n");
  ::link((dir + "/fd/fd.log").c_str(), (dir + "/fd/same.log").c_str());
  InputFile input;
  input.open(dir + "/FD/FD.LOG", openFiles);
  TextOutput output;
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
  EXPECT_EQ(get("fd/fd.log"), "");
}

TEST_F(TextOutputTest, TheHostErrorOfAFailedCreateIsKept) {
  TextOutput output;
  EXPECT_EQ(codeOf([&] { output.create(dir + "/nodir/TALMOR.ERR", openFiles); }),
            kCodePathNotFound);
  EXPECT_EQ(output.lastError(), ENOENT);
  EXPECT_EQ(codeOf([&] { output.create(dir + "/OK.ERR", openFiles); }), 0);
  EXPECT_EQ(output.lastError(), 0);
}

}  // namespace
}  // namespace talmor

namespace talmor {
namespace {

// A file that has another name is never written in place: that name would
// change with it.
TEST_F(TextOutputTest, AFileOfTwoNamesIsNotExtended) {
  put("REPORT", "kept\r\n");
  ASSERT_EQ(::link((dir + "/REPORT").c_str(), (dir + "/SECOND").c_str()), 0);
  TextOutput out;
  EXPECT_EQ(codeOf([&] { out.extend(dir + "/REPORT", openFiles, 0); }), kCodePermissionDenied);
  EXPECT_FALSE(out.isOpen());
  EXPECT_EQ(get("SECOND"), "kept\r\n");
  // Replaced whole, the other name keeps the old bytes.
  out.create(dir + "/REPORT", openFiles);
  out.writeLine("new");
  out.close();
  EXPECT_EQ(get("REPORT"), "new\r\n");
  EXPECT_EQ(get("SECOND"), "kept\r\n");
}

// The files a run makes may be kept narrower than the umask would make
// them (no more readable than the log they copy from).
TEST_F(TextOutputTest, PermissionsAreLimitedWhenAsked) {
  const mode_t mask = ::umask(022);
  for (const mode_t allowed : {0777, 0640, 0600}) {
    SCOPED_TRACE(allowed);
    TextOutput out;
    out.limitPermissions(allowed);
    out.create(dir + "/ERR", openFiles);
    out.writeLine("x");
    out.close();
    struct stat info;
    ASSERT_EQ(::stat((dir + "/ERR").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644 & allowed);
  }
  ::umask(mask);
}

// Nothing at an output's name is waited for at its open: a FIFO without a
// reader (or with one) is refused at once, and says so.
TEST_F(TextOutputTest, AFifoAtTheNameIsRefusedWithoutAWait) {
  ASSERT_EQ(::mkfifo((dir + "/FIFO").c_str(), 0600), 0);
  TextOutput out;
  EXPECT_EQ(codeOf([&] { out.create(dir + "/FIFO", openFiles); }), kCodePathFileAccess);
  EXPECT_EQ(out.lastErrorText(), "a FIFO is not written to");
  struct stat info;
  ASSERT_EQ(::lstat((dir + "/FIFO").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // A character device is written, and no refusal stays behind.
  out.create("/dev/null", openFiles);
  out.writeLine("gone");
  out.close();
  EXPECT_EQ(out.lastError(), 0);
  EXPECT_EQ(out.lastErrorText(), "failed");
}

}  // namespace
}  // namespace talmor
