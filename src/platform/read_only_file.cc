/*
 * Wraps one descriptor, with -1 standing for no file, and asks the system anew at each question,
 * so answers follow changes made to the file after it was opened.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talmor {

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    // Without this both objects would close the same descriptor.
    other.fd_ = -1;
  }
  return *this;
}

ReadOnlyFile ReadOnlyFile::open(const std::string& hostPath, bool followLink) {
  // O_NOFOLLOW refuses a link only as the last part of the path; links among its directories are
  // still followed.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
  return ReadOnlyFile(::open(hostPath.c_str(), flags));
}

ReadOnlyFile ReadOnlyFile::duplicate(int fd) {
  return ReadOnlyFile(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool ReadOnlyFile::regular() const {
  std::uint64_t size = 0;
  return regularFileSize(fd_, size);
}

std::uint64_t ReadOnlyFile::size() const {
  std::uint64_t size = 0;
  return regularFileSize(fd_, size) ? size : 0;
}

std::uint64_t ReadOnlyFile::names() const {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_nlink);
}

unsigned ReadOnlyFile::permissions(unsigned otherwise) const {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return otherwise;
  // The mask drops execute and set-id bits: 0755 gives 0644.
  return static_cast<unsigned>(info.st_mode & 0666);
}

bool ReadOnlyFile::byteAt(std::uint64_t offset, char& byte) const {
  // pread leaves the file offset alone, which matters because a duplicate shares its offset with
  // the descriptor it came from.
  return fd_ >= 0 && ::pread(fd_, &byte, 1, static_cast<off_t>(offset)) == 1;
}

void ReadOnlyFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool regularFileSize(int fd, std::uint64_t& size) {
  struct stat info;
  // On false, `size` keeps what the caller had in it.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool holdsNonRegularFile(const std::string& hostPath) {
  struct stat info;
  return ::stat(hostPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace talmor
