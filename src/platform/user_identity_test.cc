#include "platform/user_identity.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace talmor {
namespace {

TEST(UserIdentity, FindsUsersByNameOnly) {
  const auto root = findUser("root");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->uid, 0u);
  EXPECT_EQ(root->gid, 0u);
  EXPECT_EQ(root->name, "root");
  for (const char* unknown : {"", "no-such-user-of-talmor", "0", "ROOT"}) {
    EXPECT_FALSE(findUser(unknown).has_value()) << unknown;
  }
  EXPECT_EQ(userNameOf(0), "root");
  EXPECT_EQ(groupNameOf(0), "root");
  // An id nobody has is shown as its number.
  EXPECT_EQ(userNameOf(3999999999u), "3999999999");
  EXPECT_EQ(groupNameOf(3999999999u), "3999999999");
}

// What a child process reports after takeIdentity: 0 when every id is the
// user's, the supplementary groups are the user's and root cannot be had
// back; otherwise a number that says what was wrong.
int identityInChild(const UserIdentity& user) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (takeIdentity(user) != 0) ::_exit(10);
    uid_t r, e, s;
    gid_t rg, eg, sg;
    if (::getresuid(&r, &e, &s) != 0 || r != user.uid || e != user.uid || s != user.uid) {
      ::_exit(11);
    }
    if (::getresgid(&rg, &eg, &sg) != 0 || rg != user.gid || eg != user.gid || sg != user.gid) {
      ::_exit(12);
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i) {
      if (groups[static_cast<std::size_t>(i)] == 0 && user.gid != 0) ::_exit(13);
    }
    if (::setuid(0) == 0) ::_exit(14);
    ::_exit(0);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(UserIdentity, RootBecomesTheUserWholly) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing the identity needs root";
  const auto nobody = findUser("nobody");
  ASSERT_TRUE(nobody.has_value());
  EXPECT_EQ(identityInChild(*nobody), 0);
}

TEST(UserIdentity, AnotherUserCannotBecomeRootButStaysItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start as another user";
  const auto nobody = findUser("nobody");
  const auto root = findUser("root");
  ASSERT_TRUE(nobody.has_value() && root.has_value());
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->gid) != 0 ||
        ::setuid(nobody->uid) != 0) {
      ::_exit(20);
    }
    if (takeIdentity(*root) != EPERM) ::_exit(21);
    if (takeIdentity(*nobody) != 0) ::_exit(22);  // its own user: nothing changes
    ::_exit(0);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
}

}  // namespace
}  // namespace talmor
