#include "platform/output_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "failure/run_end.h"
#include "platform/dos_path.h"
#include "platform/same_file.h"
#include "platform/signals.h"

namespace talmor {
namespace {

// How long a waiter sleeps before it asks for the lock again.
constexpr long kRetryNanoseconds = 10'000'000;

// Sleeps a while; a signal that ends the run ends the sleep with Aborted,
// as `escape` does when it says so.
void pause(const std::function<bool()>& escape) {
  if (escape && escape()) throw Aborted{};
  BlockedSignals blocked;
  if (stopRequested()) throw Aborted{};
  const timespec wait{0, kRetryNanoseconds};
  ::ppoll(nullptr, 0, &wait, blocked.waitMask());
  if (stopRequested()) throw Aborted{};
}

}  // namespace

std::string OutputLock::lockName(const std::string& name) {
  // Cut so that the lock file's name is never too long where the output's
  // is not; two outputs alike in their first 200 bytes share a lock.
  return "." + name.substr(0, 200) + ".lock";
}

bool OutputLock::acquire(const std::string& directory, const std::string& name,
                         const std::function<bool()>& escape, int waitSeconds) {
  release();
  directoryFd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) throw Failure{failureCodeForErrno(errno)};
  name_ = lockName(name);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const auto waitedEnough = [&start, waitSeconds] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec - start.tv_sec > waitSeconds ||
           (now.tv_sec - start.tv_sec == waitSeconds && now.tv_nsec >= start.tv_nsec);
  };
  for (;;) {
    // Read only: flock needs no more, so a lock file that a run of
    // another user made (or left behind) is waited for or taken, as long
    // as it is readable. A new one is made readable for everyone whatever
    // the umask; one that is there already is never changed (whatever
    // file it is: a link to another file takes no new mode from here).
    int fd = ::openat(directoryFd_, name_.c_str(),
                      O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
      fd = ::openat(directoryFd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) continue;  // removed in between: made anew
    }
    if (fd < 0) {
      const int error = errno;
      ::close(directoryFd_);
      directoryFd_ = -1;
      throw Failure{failureCodeForErrno(error)};
    }
    bool busy = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here: go on
      if (waitedEnough()) {
        busy = true;
        break;
      }
      try {
        pause(escape);
      } catch (...) {
        ::close(fd);
        ::close(directoryFd_);
        directoryFd_ = -1;
        throw;
      }
    }
    if (busy) {
      ::close(fd);
      ::close(directoryFd_);
      directoryFd_ = -1;
      return false;
    }
    // The holder before removed the file before it let go: the lock is
    // only good while the file is the one at the name.
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) == 0 &&
        ::fstatat(directoryFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
}

bool OutputLock::isLockFile(const std::string& path) const {
  return fd_ >= 0 && sameFile(fd_, path);
}

void OutputLock::release() {
  if (fd_ >= 0) {
    ::unlinkat(directoryFd_, name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
  }
  if (directoryFd_ >= 0) ::close(directoryFd_);
  directoryFd_ = -1;
}

}  // namespace talmor
