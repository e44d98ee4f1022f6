#include "platform/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <linux/close_range.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/open_files.h"

namespace talmor {
namespace {

constexpr std::string_view kTemporaryStart = ".TALMOR-";
constexpr std::string_view kTemporaryEnd = ".TMP";
constexpr int kHexDigits = 8;
constexpr int kAttempts = 100;

// A temporary name: kTemporaryStart, eight hex digits, kTemporaryEnd.
bool isTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryStart.size() + kHexDigits + kTemporaryEnd.size()) return false;
  if (name.substr(0, kTemporaryStart.size()) != kTemporaryStart) return false;
  if (name.substr(name.size() - kTemporaryEnd.size()) != kTemporaryEnd) return false;
  for (const char c : name.substr(kTemporaryStart.size(), kHexDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Eight hex digits that differ from try to try and from process to process.
std::string temporaryName(const void* self, int attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (static_cast<std::uint64_t>(::getpid()) << 20) ^
                    reinterpret_cast<std::uintptr_t>(self) ^
                    static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
  // splitmix64's finish: every input bit reaches every digit.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name(kTemporaryStart);
  for (int i = 0; i < kHexDigits; ++i) name.push_back(kHex[(x >> (4 * i)) & 15]);
  name += kTemporaryEnd;
  return name;
}

// The new file gets what the old one had: owner and group where this user
// may set them, then the permission bits.
void takeOverAttributes(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
  }
  ::fchmod(fd, old.st_mode & 0777);
}

}  // namespace

int Replacement::begin(const std::string& directory, const std::string& name,
                       const struct stat* old, int& error, const OpenFiles* inUse) {
  drop();
  error = 0;
  directoryFd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) {
    error = errno;
    return -1;
  }
  struct stat info;
  if (::fstat(directoryFd_, &info) != 0) {
    error = errno;
    close();
    return -1;
  }
  directoryDevice_ = info.st_dev;
  directoryInode_ = info.st_ino;
  directory_ = directory;
  name_ = name;
  removeAbandonedTemporaries(inUse);

  int fd = -1;
  if (unnamedFiles_) {
    fd = ::openat(directoryFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // It is linked in through /proc when complete; without /proc (or
      // without the file there) the file gets a temporary name at once.
      struct stat self;
      if (::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &self) == 0) {
        unnamed_ = true;
        // Held from the start: a linked-in name is never taken for one
        // that a killed run left behind.
        ::flock(fd, LOCK_EX | LOCK_NB);
      } else {
        ::close(fd);
        fd = -1;
      }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = errno;
      close();
      return -1;
    }
  }
  if (fd < 0) {
    fd = makeTemporary(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, -1, error);
    if (fd < 0) {
      close();
      return -1;
    }
  }
  if (old != nullptr) takeOverAttributes(fd, *old);
  return fd;
}

int Replacement::makeTemporary(int flags, int linkFd, int& error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = temporaryName(this, attempt);
    if (linkFd >= 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(linkFd);
      if (::linkat(AT_FDCWD, self.c_str(), directoryFd_, candidate.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = candidate;
        return linkFd;
      }
      if (errno == EEXIST) continue;
      error = errno;
      return -1;
    }
    const int fd = ::openat(directoryFd_, candidate.c_str(), flags, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = errno;
      return -1;
    }
    // Locked at once; should a cleaner have taken the file for an
    // abandoned one in between, it is gone and another name is made.
    struct stat info;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
      temporary_ = candidate;
      return fd;
    }
    ::close(fd);
  }
  error = EEXIST;
  return -1;
}

void Replacement::removeAbandonedTemporaries(const OpenFiles* inUse) const {
  DIR* dir = ::opendir(directory_.c_str());
  if (dir == nullptr) return;  // not readable: nothing is cleaned
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    const int fd = ::openat(directoryFd_, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held;
    struct stat named;
    // One file with one name, this user's and not one the run reads;
    // nobody holds it, and it is still the file of that name: a run that
    // ended before it renamed the file left it.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
        held.st_uid == ::geteuid() &&
        (inUse == nullptr || !inUse->contains(held.st_dev, held.st_ino)) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(directoryFd_, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(directoryFd_, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

int Replacement::putInPlace(int fd) {
  const int error = nameTemporarily(fd);
  return error != 0 ? error : putInPlace();
}

int Replacement::nameTemporarily(int fd) {
  if (!active()) return EBADF;
  int error = 0;
  if (unnamed_ && makeTemporary(0, fd, error) < 0) {
    close();
    return error;
  }
  unnamed_ = false;
  return 0;
}

int Replacement::putInPlace() {
  const int error = putInPlaceKeepingOld();
  if (error == 0) letOldGo();
  return error;
}

int Replacement::putInPlaceKeepingOld() {
  if (!active() || placed_) return EBADF;
  if (unnamed_) {
    // Never named: there is nothing at a name to rename.
    close();
    return EBADF;
  }
  struct stat old;
  const bool hadEntry =
      ::fstatat(directoryFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  struct stat made;
  if (::fstatat(directoryFd_, temporary_.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    drop();
    return error;
  }
  newDevice_ = made.st_dev;
  newInode_ = made.st_ino;
  if (hadEntry && (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)) && swapWithOld()) {
    placed_ = true;
    keptOld_ = true;
    return 0;
  }
  // A plain rename: onto no file, or where the file system cannot swap
  // two names (what stood at the name is then gone at once).
  if (::renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
    const int error = errno;
    drop();
    return error;
  }
  temporary_.clear();
  placed_ = true;
  keptOld_ = false;
  hadNone_ = !hadEntry;
  return 0;
}

bool Replacement::swapWithOld() {
  if (::renameat2(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str(),
                  RENAME_EXCHANGE) != 0) {
    return false;  // not on this file system
  }
  struct stat swapped;
  if (::fstatat(directoryFd_, temporary_.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(S_ISREG(swapped.st_mode) || S_ISLNK(swapped.st_mode))) {
    // Something else came to the name meanwhile: back, and a plain rename.
    ::renameat2(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str(),
                RENAME_EXCHANGE);
    return false;
  }
  // The old file, now at the temporary name, is held (locked) so that no
  // other run's cleanup takes it for a leftover before it is let go or
  // put back. A link is not opened.
  oldFd_ = ::openat(directoryFd_, temporary_.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (oldFd_ >= 0) ::flock(oldFd_, LOCK_EX | LOCK_NB);
  return true;
}

void Replacement::putBack() {
  if (!placed_) {
    drop();
    return;
  }
  if (keptOld_) {
    if (::renameat2(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str(),
                    RENAME_EXCHANGE) == 0) {
      // The new file is at the temporary name now: removed.
      ::unlinkat(directoryFd_, temporary_.c_str(), 0);
      temporary_.clear();
      placed_ = false;
      close();
      return;
    }
    letOldGo();  // it cannot go back: the new file stays
    return;
  }
  if (hadNone_) {
    // The name had nothing: it has nothing again, if it is still the new
    // file's.
    struct stat now;
    if (::fstatat(directoryFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == newDevice_ && now.st_ino == newInode_) {
      ::unlinkat(directoryFd_, name_.c_str(), 0);
    }
  }
  placed_ = false;
  close();
}

void Replacement::letOldGo() {
  if (!placed_) return;
  placed_ = false;
  if (!keptOld_) {
    close();
    return;
  }
  // The old file's name goes here, before the run ends, so that nobody
  // sees it after the run. Freeing a long file holds up the run (some ten
  // milliseconds for 40 MB): a child holds the last reference and frees
  // the blocks when it ends. It is never waited for, and the system
  // collects it when the run has ended. It keeps no other file open (a
  // pipe of standard output would wait for it otherwise).
  struct stat old;
  const bool longFile = oldFd_ >= 0 && ::fstat(oldFd_, &old) == 0 && S_ISREG(old.st_mode) &&
                        old.st_size >= kFreedAside;
  ::unlinkat(directoryFd_, temporary_.c_str(), 0);
  temporary_.clear();
  if (longFile) {
    const int aside = oldFd_;
    const pid_t child = ::fork();
    if (child == 0) {
      if (aside > 0) ::close_range(0, static_cast<unsigned>(aside) - 1, 0);
      ::close_range(static_cast<unsigned>(aside) + 1, ~0u, 0);
      ::_exit(0);
    }
  }
  close();
}

void Replacement::drop() {
  if (!active()) return;
  if (placed_) {
    letOldGo();  // in place already: the new file stays
    return;
  }
  if (!temporary_.empty()) ::unlinkat(directoryFd_, temporary_.c_str(), 0);
  close();
}

void Replacement::close() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
  directoryFd_ = -1;
  if (oldFd_ >= 0) ::close(oldFd_);
  oldFd_ = -1;
  temporary_.clear();
  unnamed_ = false;
  placed_ = false;
  keptOld_ = false;
  hadNone_ = false;
}

}  // namespace talmor
