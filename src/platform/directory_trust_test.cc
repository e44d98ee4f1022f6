#include "platform/directory_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/user_identity.h"

namespace talmor {
namespace {

using Fault = UntrustedPlace::Fault;

// A tree under /tmp made by root, with places another user (nobody) owns
// or everybody may write:
//   a/b/file         root's, safe all the way
//   u/file           u belongs to nobody
//   g, w             root's, writable by the group (g) or everybody (w)
//   t/               sticky and writable by everybody (as /tmp)
//   t/r/file         root's directory in it
//   t/n/file         nobody's directory in it
//   t/link           nobody's link in it, to a/b/file
//   rel -> u         a relative link to nobody's directory
//   abs -> <tree>/u/file
//   back -> a/b/file (root's link to a safe file)
class DirectoryTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
    const auto user = findUser("nobody");
    ASSERT_TRUE(user.has_value());
    nobody = user->uid;
    char pattern[] = "/tmp/talmor-trust-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    tree = pattern;
    for (const char* d : {"a", "a/b", "u", "g", "w", "t", "t/r", "t/n"}) {
      ASSERT_EQ(::mkdir(at(d).c_str(), 0755), 0) << d;
    }
    for (const char* f : {"a/b/file", "u/file", "g/file", "w/file", "t/r/file", "t/n/file"}) {
      const int fd = ::open(at(f).c_str(), O_WRONLY | O_CREAT, 0600);
      ASSERT_GE(fd, 0) << f;
      ::close(fd);
    }
    ASSERT_EQ(::chown(at("u").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(at("t/n").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(at("g").c_str(), 0775), 0);
    ASSERT_EQ(::chmod(at("w").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(at("t").c_str(), 01777), 0);
    ASSERT_EQ(::symlink(at("a/b/file").c_str(), at("t/link").c_str()), 0);
    ASSERT_EQ(::lchown(at("t/link").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::symlink("u", at("rel").c_str()), 0);
    ASSERT_EQ(::symlink(at("u/file").c_str(), at("abs").c_str()), 0);
    ASSERT_EQ(::symlink("a/b/file", at("back").c_str()), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!tree.empty()) std::filesystem::remove_all(tree, ignored);
  }
  std::string at(const std::string& name) const { return tree + "/" + name; }

  uid_t nobody = 0;
  std::string tree;
};

struct Walk {
  const char* path;  // below the tree
  bool followLast;
  bool safe;
  Fault fault;
  const char* directory;  // below the tree; "" for the tree itself
  const char* entry;
};

TEST_F(DirectoryTrustTest, FindsTheFirstUnsafePlaceOnTheWay) {
  const Walk walks[] = {
      {"a/b/file", true, true, Fault::ForeignOwner, "", ""},
      {"a/b/new-output", false, true, Fault::ForeignOwner, "", ""},
      {"a/missing/x", true, true, Fault::ForeignOwner, "", ""},
      {"u/file", true, false, Fault::ForeignOwner, "u", ""},
      {"u/new-output", false, false, Fault::ForeignOwner, "u", ""},
      {"g/file", true, false, Fault::WritableByOthers, "g", ""},
      {"w/file", false, false, Fault::WritableByOthers, "w", ""},
      {"t/r/file", true, true, Fault::ForeignOwner, "", ""},
      {"t/n/file", true, false, Fault::ForeignEntry, "t", "n"},
      {"t/link", true, false, Fault::ForeignEntry, "t", "link"},
      // An output's own name is replaced, not followed.
      {"t/link", false, true, Fault::ForeignOwner, "", ""},
      {"rel/file", true, false, Fault::ForeignOwner, "u", ""},
      {"abs", true, false, Fault::ForeignOwner, "u", ""},
      {"abs", false, true, Fault::ForeignOwner, "", ""},
      {"back", true, true, Fault::ForeignOwner, "", ""},
      {"a/b/../../u/file", true, false, Fault::ForeignOwner, "u", ""},
      {"a/./b/file", true, true, Fault::ForeignOwner, "", ""},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(std::string(walk.path) + (walk.followLast ? " followed" : ""));
    const auto place = findUntrustedPlace(at(walk.path), walk.followLast);
    ASSERT_EQ(!place.has_value(), walk.safe);
    if (!place) continue;
    EXPECT_EQ(place->fault, walk.fault);
    EXPECT_EQ(place->directory, *walk.directory ? at(walk.directory) : tree);
    EXPECT_EQ(place->entry, walk.entry);
    if (walk.fault == Fault::WritableByOthers) {
      EXPECT_EQ(place->owner, 0u);
      EXPECT_EQ(place->othersMayWrite, std::string(walk.path).starts_with("w/"));
    } else {
      EXPECT_EQ(place->owner, nobody);
    }
  }
}

// The directory the walk starts from counts too: a tree below a directory
// of another user is unsafe wherever in it the path goes.
TEST_F(DirectoryTrustTest, AParentOfAnotherUserMakesEverythingBelowUnsafe) {
  ASSERT_EQ(::mkdir(at("u/deep").c_str(), 0755), 0);
  const auto place = findUntrustedPlace(at("u/deep/x"), true);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->directory, at("u"));
  EXPECT_FALSE(findUntrustedPlace("/proc/self/fd/1", true).has_value());
  EXPECT_FALSE(findUntrustedPlace("/dev/stdout", true).has_value());
}

}  // namespace
}  // namespace talmor
