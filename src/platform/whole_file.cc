#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/hash64.h"
#include "platform/path_parts.h"

namespace talmor {
namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes all bytes; returns 0 or the errno.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

bool readWholeFile(const std::string& hostPath, std::size_t maxSize, std::string& bytes) {
  bytes.clear();
  const Descriptor file{::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return false;
  struct stat info;
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > maxSize) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bytes.clear();
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  // A file that grew meanwhile is not the one that was measured.
  char more;
  if (::read(file.fd, &more, 1) != 0) {
    bytes.clear();
    return false;
  }
  return true;
}

std::string temporaryNameFor(const std::string& hostPath) { return hostPath + "~"; }

int replaceWholeFile(const std::string& hostPath, std::string_view bytes,
                     mode_t permissions) {
  const std::string temporary = temporaryNameFor(hostPath);
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return errno;
  // An unnamed file where the file system has them, so that a run that
  // ends half-way leaves nothing behind; it gets the temporary name only
  // once it is complete. Else the temporary name from the start (O_EXCL:
  // never through a link that someone put there meanwhile).
  const std::string directory = directoryOf(hostPath);
  Descriptor file{::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions)};
  const bool unnamed = file.fd >= 0;
  if (!unnamed) {
    file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (file.fd < 0) return errno;
  }
  // Not forced to the disk: a record that a crash cut short fails its
  // checksum, and one whose files a crash took back fails its checks.
  int error = writeAll(file.fd, bytes);
  if (error == 0 && unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = errno;
    }
  }
  if (error == 0) {
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) error = errno;
  }
  if (error == 0 && ::rename(temporary.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

int removeFile(const std::string& hostPath) {
  if (::unlink(hostPath.c_str()) == 0 || errno == ENOENT) return 0;
  const int error = errno;
  struct stat info;
  if (::lstat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return error;
}

bool hashFileRange(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t& hash) {
  if (to < from) return false;
  const std::size_t size = static_cast<std::size_t>(to - from);
  auto buffer = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, buffer.get() + got, size - got,
                              static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  hash = hash64(buffer.get(), size);
  return true;
}

bool readFileAt(int fd, std::uint64_t from, std::uint64_t size, std::string& out) {
  out.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace talmor
