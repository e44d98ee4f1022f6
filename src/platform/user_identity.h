// UserIdentity: a user of the system by name, and the change of the
// process to that user's identity (a run as root that takes the identity
// of those who may write its directories).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace talmor {

struct UserIdentity {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // the user's login group
};

// The user of that name in the user database; nothing when there is none
// (or the name is empty). Never throws but std::bad_alloc.
std::optional<UserIdentity> findUser(const std::string& name);

// The name of the user with id `uid`, or the number when no user has it.
std::string userNameOf(uid_t uid);
// The same for a group.
std::string groupNameOf(gid_t gid);

// Makes the whole process `user`: its supplementary groups (those the
// group database gives it), then its real, effective and saved group id,
// then its user ids, in that order, and checks that every id took and
// that root's cannot be had back. Returns 0, or the errno of the step that
// failed (EPERM when a check finds an id not taken); the process may then
// be halfway and must end. Needs root, unless `user` is the process's own
// user already (then nothing changes but the checks).
int takeIdentity(const UserIdentity& user);

}  // namespace talmor
