/*
 * Checks the answers about a file on real files in a temporary directory made afresh for each
 * test. Besides a plain file it covers links, a directory, a device, a missing path and an object
 * that holds nothing. The last test follows a descriptor through duplicating, moving and closing.
 */
#include "platform/read_only_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/same_file.h"

namespace talmor {
namespace {

class ReadOnlyFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/talmor-readonly-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    // Four bytes, at offsets 0 to 3. The mode is set afterwards by chmod, because the one given at
    // creation depends on the umask.
    std::ofstream(path("file"), std::ios::binary) << "abc\n";
    ::chmod(path("file").c_str(), 0640);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  std::string directory_;
};

TEST_F(ReadOnlyFileTest, ARegularFileItsSizeNamesBytesAndPermissions) {
  const ReadOnlyFile file = ReadOnlyFile::open(path("file"));
  ASSERT_TRUE(file.isOpen());
  EXPECT_TRUE(file.regular());
  EXPECT_EQ(file.size(), 4u);
  EXPECT_EQ(file.names(), 1u);
  EXPECT_EQ(file.permissions(0), 0640u);
  char byte = 0;
  EXPECT_TRUE(file.byteAt(3, byte));
  EXPECT_EQ(byte, '\n');
  EXPECT_FALSE(file.byteAt(4, byte));
  // A second hard link shows through the descriptor already open, as the count is not remembered
  // from the opening.
  ASSERT_EQ(::link(path("file").c_str(), path("second").c_str()), 0);
  EXPECT_EQ(file.names(), 2u);
}

TEST_F(ReadOnlyFileTest, ALinkIsFollowedOnlyWhenAsked) {
  std::filesystem::create_symlink(path("file"), path("link"));
  EXPECT_TRUE(ReadOnlyFile::open(path("link")).isOpen());
  EXPECT_FALSE(ReadOnlyFile::open(path("link"), false).isOpen());
  EXPECT_FALSE(ReadOnlyFile::open(path("missing")).isOpen());
}

TEST_F(ReadOnlyFileTest, WhatIsNoRegularFileHasNoSize) {
  // A directory can be opened for reading, so isOpen() alone does not tell that there is a regular
  // file.
  const ReadOnlyFile directory = ReadOnlyFile::open(directory_);
  ASSERT_TRUE(directory.isOpen());
  EXPECT_FALSE(directory.regular());
  EXPECT_EQ(directory.size(), 0u);
  const ReadOnlyFile none;
  EXPECT_FALSE(none.regular());
  EXPECT_EQ(none.names(), 0u);
  // 0600 is the fallback passed in, handed back because nothing is open.
  EXPECT_EQ(none.permissions(0600), 0600u);
  char byte = 0;
  EXPECT_FALSE(none.byteAt(0, byte));
  EXPECT_TRUE(holdsNonRegularFile("/dev/null"));
  EXPECT_TRUE(holdsNonRegularFile(directory_));
  EXPECT_FALSE(holdsNonRegularFile(path("file")));
  // A missing path also gives false, so false does not mean that a regular file is there.
  EXPECT_FALSE(holdsNonRegularFile(path("missing")));
}

TEST_F(ReadOnlyFileTest, ADuplicateOutlivesTheFileItCameFrom) {
  ReadOnlyFile copy;
  {
    const ReadOnlyFile file = ReadOnlyFile::open(path("file"));
    copy = ReadOnlyFile::duplicate(file.descriptor());
    ASSERT_TRUE(copy.isOpen());
    EXPECT_NE(copy.descriptor(), file.descriptor());
    EXPECT_TRUE(sameFile(copy.descriptor(), file.descriptor()));
  }
  EXPECT_EQ(copy.size(), 4u);
  ReadOnlyFile moved = std::move(copy);
  // Moving leaves the source at -1, so only `moved` closes the descriptor.
  EXPECT_FALSE(copy.isOpen());
  EXPECT_TRUE(moved.regular());
  moved.close();
  EXPECT_FALSE(moved.isOpen());
  EXPECT_FALSE(ReadOnlyFile::duplicate(-1).isOpen());
}

}  // namespace
}  // namespace talmor
