#include "platform/absolute_path.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/file_fixture.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;

// A directory with a subdirectory `real` and `link`, a link to it.
class AbsolutePath : public FileFixture {
 protected:
  AbsolutePath() {
    char resolved[PATH_MAX];
    base = ::realpath(dir.c_str(), resolved);
    fs::create_directory(base + "/real");
    fs::create_directory_symlink("real", base + "/link");
    char here[PATH_MAX];
    kept = ::getcwd(here, sizeof here);
  }
  ~AbsolutePath() override { (void)::chdir(kept.c_str()); }
  std::string base;
  std::string kept;
};

TEST_F(AbsolutePath, AbsolutePathsAreTidiedWithoutResolvingLinks) {
  const struct {
    std::string host;
    std::string expected;
  } cases[] = {
      {base + "/real/FD.LOG", base + "/real/FD.LOG"},
      {base + "//real/./FD.LOG", base + "/real/FD.LOG"},
      {base + "/real/", base + "/real"},
      {base + "/real/../FD.LOG", base + "/FD.LOG"},
      {base + "/link/FD.LOG", base + "/link/FD.LOG"},
      // After a link, ".." is the parent of the link's target: kept.
      {base + "/link/../FD.LOG", base + "/link/../FD.LOG"},
      {base + "/link/../real/../x", base + "/link/../x"},
      {base + "/link/../../x", base + "/link/../../x"},
      {"/..", "/"},
      {"/../tmp", "/tmp"},
      {"/", "/"},
      {"/./", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absolutePath(c.host).value_or("(none)"), c.expected) << c.host;
  }
}

// A relative path goes after the current directory: the shell's spelling
// of it where that is the same directory, the physical one otherwise.
TEST_F(AbsolutePath, RelativePathsGoAfterTheCurrentDirectory) {
  ASSERT_EQ(::chdir((base + "/link").c_str()), 0);
  const struct {
    std::string logical;  // the PWD
    std::string host;
    std::string expected;
  } cases[] = {
      {base + "/link", "FD.LOG", base + "/link/FD.LOG"},
      {base + "/link", "./sub/../FD.LOG", base + "/link/FD.LOG"},
      {base + "/link/", "FD.LOG", base + "/link/FD.LOG"},
      {base + "/real", "FD.LOG", base + "/real/FD.LOG"},
      {"", "FD.LOG", base + "/real/FD.LOG"},
      // Not the current directory, not absolute, or with "." or "..".
      {base, "FD.LOG", base + "/real/FD.LOG"},
      {"link", "FD.LOG", base + "/real/FD.LOG"},
      {base + "/./link", "FD.LOG", base + "/real/FD.LOG"},
      {base + "/real/../link", "FD.LOG", base + "/real/FD.LOG"},
      {base + "/missing", "FD.LOG", base + "/real/FD.LOG"},
      {base + "/link", "", base + "/link"},
      {base + "/link", "..", base + "/link/.."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absolutePath(c.host, c.logical).value_or("(none)"), c.expected)
        << c.logical << " " << c.host;
  }
}

TEST_F(AbsolutePath, NoCurrentDirectoryGivesNoPathForARelativeOne) {
  ASSERT_EQ(::chdir((base + "/real").c_str()), 0);
  ASSERT_EQ(::rmdir((base + "/real").c_str()), 0);
  EXPECT_FALSE(absolutePath("FD.LOG").has_value());
  EXPECT_EQ(absolutePath("/srv/fd/FD.LOG").value_or("(none)"), "/srv/fd/FD.LOG");
}

}  // namespace
}  // namespace talmor
