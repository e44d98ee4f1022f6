// DirectoryTrust: whether a run as root may go through the directories of
// a path. A directory that another user can change lets that user put a
// link or another file under any name in it, and root would then read or
// write what that user chose. So every directory the kernel passes
// through on the way to a file counts, links followed, the way the kernel
// follows them: it must belong to root and be writable by no group and no
// other user, unless it has the sticky bit (as /tmp has); in a sticky
// directory that others can write, only entries root owns may be gone
// through (a directory entered, a link followed).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace talmor {

struct UntrustedPlace {
  enum class Fault {
    ForeignOwner,    // `directory` belongs to `owner`, not to root
    WritableByOthers,  // root's `directory` that its group (`group`) or others may write
    ForeignEntry,    // `entry` of the shared sticky `directory` belongs to `owner`
  };
  Fault fault = Fault::ForeignOwner;
  std::string directory;  // a host path, without links
  std::string entry;      // for ForeignEntry: the entry's name in it
  uid_t owner = 0;
  gid_t group = 0;
  bool othersMayWrite = false;  // WritableByOthers: others, not only the group
};

// Walks `hostPath` from "/" (or from the working directory, for a relative
// path, which counts as the first directory gone through), following every
// symbolic link on the way; the last component is followed only when
// `followLast` (a file to be read; an output's own name is replaced, never
// followed). Links into /proc/<pid>/fd (descriptors the process has) are
// not followed further. Returns the first place that is not safe, or
// nothing when the whole way is; a component that does not exist ends the
// walk there (the open fails on its own). Never throws but
// std::bad_alloc.
std::optional<UntrustedPlace> findUntrustedPlace(const std::string& hostPath, bool followLast);

}  // namespace talmor
