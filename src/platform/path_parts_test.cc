/*
 * Tables of paths with their expected parts, weighted towards the edges: the root, a bare name, a
 * trailing separator and an empty path.
 */
#include "platform/path_parts.h"

#include <gtest/gtest.h>

namespace talmor {
namespace {

// Only the last slash splits: "a//b" has it at 2, so the directory is "a/" and the prefix "a//".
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

// In "fd\\sub/X" the separators stand at 2 and 6; the later one counts whichever kind it is, so
// the name starts at 7.
TEST(PathParts, NameStartTheDosWay) {
  const struct {
    const char* path;
    std::size_t start;
  } cases[] = {
      {"C:\\FD\\TALMOR.LOG", 6}, {"/var/fd/TALMOR.LOG", 8}, {"fd\\sub/X", 7},
      {"TALMOR.LOG", 0},         {"C:\\", 3},                {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dosNameStartOf(c.path), c.start) << c.path;
}

}  // namespace
}  // namespace talmor
