#include "platform/path_parts.h"

#include <gtest/gtest.h>

namespace talmor {
namespace {

TEST(PathParts, DirectoryNameAndPrefix) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* prefix;
  } cases[] = {
      {"/var/fd/TALMOR.LOG", "/var/fd", "TALMOR.LOG", "/var/fd/"},
      {"/TALMOR.LOG", "/", "TALMOR.LOG", "/"},
      {"TALMOR.LOG", ".", "TALMOR.LOG", ""},
      {"sub/TALMOR.LOG", "sub", "TALMOR.LOG", "sub/"},
      {"/var/fd/", "/var/fd", "", "/var/fd/"},
      {"/", "/", "", "/"},
      {"", ".", "", ""},
      {"a//b", "a/", "b", "a//"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(nameOf(c.path), c.name) << c.path;
    EXPECT_EQ(directoryPrefixOf(c.path), c.prefix) << c.path;
  }
}

}  // namespace
}  // namespace talmor
