/*
 * Looks up users and groups through the reentrant database calls, and switches the process to a
 * looked-up user. The lookups copy names out of a local buffer before it goes. takeIdentity drops
 * groups before user ids, then reads the ids back instead of relying on the return codes alone.
 */
#include "platform/user_identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talmor {
namespace {

// Room for the records that getpwnam_r and getgrgid_r fill in.
std::vector<char> recordBuffer() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to suggest, hence the fixed size.
  return std::vector<char>(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
}

}  // namespace

std::optional<UserIdentity> findUser(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::vector<char> buffer = recordBuffer();
  for (;;) {
    passwd record{};
    passwd* found = nullptr;
    const int error = ::getpwnam_r(name.c_str(), &record, buffer.data(), buffer.size(), &found);
    // From 16384 bytes six doublings reach 1 MiB; an ERANGE at that size falls through and counts
    // as no such user.
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return UserIdentity{found->pw_name, found->pw_uid, found->pw_gid};
  }
}

std::string userNameOf(uid_t uid) {
  std::vector<char> buffer = recordBuffer();
  passwd record{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string groupNameOf(gid_t gid) {
  std::vector<char> buffer(65536);
  group record{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

int takeIdentity(const UserIdentity& user) {
  const bool changing = ::geteuid() != user.uid || ::getuid() != user.uid;
  if (changing) {
    // Groups first: once the user ids are the user's, none of this is
    // allowed any more.
    if (::initgroups(user.name.c_str(), user.gid) != 0) return errno;
    if (::setresgid(user.gid, user.gid, user.gid) != 0) return errno;
    if (::setresuid(user.uid, user.uid, user.uid) != 0) return errno;
  }
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) {
    return errno;
  }
  if (ruid != user.uid || euid != user.uid || suid != user.uid) return EPERM;
  // Group ids are compared only after a change: a process already running as the user may have
  // another group.
  if (changing && (rgid != user.gid || egid != user.gid || sgid != user.gid)) return EPERM;
  // Either call succeeding would mean root can still be had back; for root itself the probe would
  // prove nothing.
  if (user.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) return EPERM;
  return 0;
}

}  // namespace talmor
