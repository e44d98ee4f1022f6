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
  if (!active()) return EBADF;
  if (unnamed_) {
    // Never named: there is nothing at a name to rename.
    close();
    return EBADF;
  }
  int error = 0;
  if (swapAndFreeAside()) {
    close();
    return 0;
  }
  if (::renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
    error = errno;
    drop();
    return error;
  }
  temporary_.clear();
  close();
  return 0;
}

bool Replacement::swapAndFreeAside() {
  struct stat old;
  if (::fstatat(directoryFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(old.st_mode) || old.st_size < kFreedAside) {
    return false;
  }
  if (::renameat2(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str(),
                  RENAME_EXCHANGE) != 0) {
    return false;  // not on this file system: a plain rename
  }
  struct stat swapped;
  if (::fstatat(directoryFd_, temporary_.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(swapped.st_mode)) {
    // Something else came to the name meanwhile: back, and a plain rename.
    ::renameat2(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str(),
                RENAME_EXCHANGE);
    return false;
  }
  // The old file's name goes here, before the run ends, so that nobody
  // sees it after the run; a child holds the last reference and frees the
  // blocks when it ends. It is never waited for, and the system collects
  // it when the run has ended. It keeps no other file open (a pipe of
  // standard output would wait for it otherwise).
  const int aside = ::openat(directoryFd_, temporary_.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::unlinkat(directoryFd_, temporary_.c_str(), 0);
  if (aside >= 0) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (aside > 0) ::close_range(0, static_cast<unsigned>(aside) - 1, 0);
      ::close_range(static_cast<unsigned>(aside) + 1, ~0u, 0);
      ::_exit(0);
    }
    ::close(aside);
  }
  temporary_.clear();
  return true;
}

void Replacement::drop() {
  if (!active()) return;
  if (!temporary_.empty()) ::unlinkat(directoryFd_, temporary_.c_str(), 0);
  close();
}

void Replacement::close() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
  directoryFd_ = -1;
  temporary_.clear();
  unnamed_ = false;
}

}  // namespace talmor
