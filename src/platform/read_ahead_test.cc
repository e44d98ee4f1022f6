/*
 * Runs the reading thread on real descriptors, once to the end of a file and once into a failing
 * read.
 */
#include "platform/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace talmor {
namespace {

// Ten bytes in blocks of 4 arrive as 4, 4 and 2, then a block of size 0 that marks the end.
constexpr std::size_t kBlock = 4;

TEST(ReadAhead, BlocksComeInFileOrderUpToTheEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string content = "0123456789";
  ASSERT_EQ(::write(::fileno(file), content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  ::lseek(::fileno(file), 0, SEEK_SET);
  char one[kBlock], two[kBlock];
  char* const blocks[] = {one, two};
  std::string read;
  {
    ReadAhead ahead(::fileno(file), blocks, kBlock);
    for (;;) {
      const ReadAhead::Filled filled = ahead.take();
      EXPECT_EQ(filled.error, 0);
      if (filled.last()) break;
      read.append(filled.data, filled.size);
      // Four reads need more than the two blocks: without this the thread would wait for a free
      // block and take() for a filled one.
      ahead.giveBack(filled.data);
    }
  }
  EXPECT_EQ(read, content);
  // The thread ended at the end, where the file offset is.
  EXPECT_EQ(::lseek(::fileno(file), 0, SEEK_CUR), static_cast<off_t>(content.size()));
  std::fclose(file);
}

TEST(ReadAhead, AReadErrorReachesTheTaker) {
  const int fd = ::open("/dev/null", O_WRONLY);  // cannot be read
  ASSERT_GE(fd, 0);
  char one[kBlock];
  // One block is enough, as the thread ends with its first failed read.
  char* const blocks[] = {one};
  ReadAhead ahead(fd, blocks, kBlock);
  const ReadAhead::Filled filled = ahead.take();
  EXPECT_TRUE(filled.last());
  EXPECT_EQ(filled.error, EBADF);
  ::close(fd);
}

}  // namespace
}  // namespace talmor
