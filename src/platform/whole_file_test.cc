/*
 * Tests the whole-file helpers against real files, links, a directory and a fifo in a scratch
 * directory made for each test. The fixture's own read and write go through streams, so that what
 * a helper did is checked by other means than the helpers themselves.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hash64.h"

namespace talmor {
namespace {

class WholeFile : public testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/talmor-whole-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string path(const std::string& name) const { return directory_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::string bytes;
    std::ifstream in(path(name), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return bytes;
  }
  std::string directory_;
};

TEST_F(WholeFile, ReadsOnlyARegularFileOfItsOwn) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  write("state", std::string("abc\0def", 7));
  write("other", "not mine");
  ASSERT_EQ(::symlink(path("other").c_str(), path("link").c_str()), 0);
  std::filesystem::create_directory(path("folder"));
  // No writer ever opens this fifo, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The file has 7 bytes: a limit of 7 still admits it, 6 does not.
  const struct {
    const char* name;
    std::size_t maxSize;
    bool read;
  } cases[] = {
      {"state", 100, true}, {"state", 7, true},   {"state", 6, false}, {"link", 100, false},
      {"folder", 100, false}, {"fifo", 100, false}, {"missing", 100, false},
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that a refused read leaves the string empty.
    std::string bytes = "left over";
    EXPECT_EQ(readWholeFile(path(c.name), c.maxSize, bytes), c.read) << c.name;
    EXPECT_EQ(bytes, c.read ? std::string("abc\0def", 7) : "") << c.name;
  }
}

TEST_F(WholeFile, ReplacesWholeAndNeverThroughALink) {
  write("target", "precious");
  ASSERT_EQ(::symlink(path("target").c_str(), path("state").c_str()), 0);
  ASSERT_EQ(temporaryNameFor(path("state")), path("state~"));
  write("state~", "left by a killed run");
  EXPECT_EQ(replaceWholeFile(path("state"), "new state"), 0);
  EXPECT_EQ(read("state"), "new state");
  EXPECT_EQ(read("target"), "precious");
  struct stat info;
  ASSERT_EQ(::lstat(path("state").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_FALSE(std::filesystem::exists(path("state~")));
  // Empty content still replaces the file: no write is made, but the rename is.
  EXPECT_EQ(replaceWholeFile(path("state"), ""), 0);
  EXPECT_EQ(read("state"), "");
}

TEST_F(WholeFile, AFailedReplaceLeavesThePlaceAsItWas) {
  // A file cannot be renamed onto a directory, so this fails at the last step, after the temporary
  // file has its name.
  std::filesystem::create_directories(path("state/inside"));
  EXPECT_NE(replaceWholeFile(path("state"), "new"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path("state/inside")));
  EXPECT_FALSE(std::filesystem::exists(path("state~")));
  // Without the parent directory neither the unnamed nor the named temporary file can be opened.
  EXPECT_NE(replaceWholeFile(path("missing/state"), "new"), 0);
}

TEST_F(WholeFile, RemoveLeavesDirectoriesAndNeverFollowsALink) {
  write("target", "precious");
  ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
  write("state", "x");
  std::filesystem::create_directory(path("folder"));
  EXPECT_EQ(removeFile(path("state")), 0);
  EXPECT_EQ(removeFile(path("link")), 0);
  EXPECT_EQ(removeFile(path("missing")), 0);
  // unlink refuses a directory; removeFile then finds with lstat that one stands there and returns
  // 0.
  EXPECT_EQ(removeFile(path("folder")), 0);
  EXPECT_FALSE(std::filesystem::exists(path("state")));
  // Asks about the link itself, since exists() would follow it to the target.
  EXPECT_FALSE(std::filesystem::is_symlink(path("link")));
  EXPECT_EQ(read("target"), "precious");
  EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
}

TEST_F(WholeFile, HashOfARange) {
  std::string bytes(100000, '\0');
  // The cast keeps the low byte, so the content repeats every 256 bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  write("log", bytes);
  const int fd = ::open(path("log").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // 34464 to 100000 is 65536 bytes up to the very end; 100001 asks for one byte too many, and 50
  // to 40 runs backwards.
  const struct {
    std::uint64_t from, to;
    bool ok;
  } cases[] = {{0, 65536, true}, {34464, 100000, true}, {0, 0, true},
               {99999, 100000, true}, {0, 100001, false}, {50, 40, false}};
  for (const auto& c : cases) {
    std::uint64_t hash = 0;
    EXPECT_EQ(hashFileRange(fd, c.from, c.to, hash), c.ok) << c.from << "-" << c.to;
    if (c.ok) {
      EXPECT_EQ(hash, hash64(bytes.substr(c.from, c.to - c.from)));
    }
  }
  // The offset is still 0 because the ranges are read with pread.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
  ::close(fd);
}

}  // namespace
}  // namespace talmor
