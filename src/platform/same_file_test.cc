#include "platform/same_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_fixture.h"

namespace talmor {
namespace {

class SameFileTest : public FileFixture {};

// Links lead to the file they name; a second name of one file (a hard
// link) is the same file; another file with the same bytes is not; nothing
// at a path, or a closed descriptor, is no file.
TEST_F(SameFileTest, DescriptorsAndPathsOfOneFile) {
  put("A", "same");
  put("B", "same");
  const std::string a = dir + "/A";
  const std::string b = dir + "/B";
  std::filesystem::create_symlink(a, dir + "/link");
  std::filesystem::create_hard_link(a, dir + "/hard");
  const int fdA = ::open(a.c_str(), O_RDONLY);
  const int fdLink = ::open((dir + "/link").c_str(), O_RDONLY);
  const int fdB = ::open(b.c_str(), O_RDONLY);
  ASSERT_TRUE(fdA >= 0 && fdLink >= 0 && fdB >= 0);

  EXPECT_TRUE(sameFile(fdA, fdLink));
  EXPECT_FALSE(sameFile(fdA, fdB));
  EXPECT_TRUE(sameFile(fdA, dir + "/hard"));
  EXPECT_FALSE(sameFile(fdA, b));
  EXPECT_FALSE(sameFile(fdA, dir + "/missing"));
  EXPECT_TRUE(sameFile(a, dir + "/./link"));
  EXPECT_FALSE(sameFile(a, b));
  EXPECT_FALSE(sameFile(dir + "/missing", dir + "/missing"));

  ::close(fdB);
  EXPECT_FALSE(sameFile(fdA, fdB));
  ::close(fdA);
  ::close(fdLink);
}

}  // namespace
}  // namespace talmor
