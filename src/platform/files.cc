#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure/run_end.h"
#include "platform/signals.h"

namespace talmor {
namespace {

constexpr std::size_t kReadBufferSize = 1 << 20;
constexpr std::size_t kWriteBufferSize = 1 << 16;
constexpr char kCtrlZ = 26;
// A longer line is no log line but damage (a run of zeros, a binary file
// without line ends); it ends the run before it takes all memory.
constexpr std::size_t kMaxLineLength = std::size_t{16} << 20;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that matches `name` without regard to case, the
// first in byte order; empty when there is none.
std::string caseInsensitiveMatch(const std::string& directory,
                                 std::string_view name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best.assign(candidate);
    }
  }
  ::closedir(dir);
  return best;
}

// 53 when the file itself is missing, 76 when a directory of its path is.
int openFailureCode(const std::string& host, int error) {
  if (error != ENOENT) return failureCodeForErrno(error);
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return kCodeFileNotFound;
  struct stat info;
  const std::string parent = host.substr(0, slash);
  if (::stat(parent.c_str(), &info) != 0) return kCodePathNotFound;
  return kCodeFileNotFound;
}

}  // namespace

std::string hostPath(std::string_view dosPath) {
  std::string result;
  std::size_t i = 0;
  if (!dosPath.empty() && (dosPath[0] == '/' || dosPath[0] == '\\')) {
    result.push_back('/');
    i = 1;
  }
  bool first = true;
  while (i <= dosPath.size()) {
    std::size_t end = dosPath.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = dosPath.size();
    const std::string_view component = dosPath.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    std::string candidate = result;
    if (!first && candidate != "/") candidate += '/';
    const std::string directory = candidate.empty() ? "." : candidate;
    candidate += component;
    if (component != "." && component != ".." && !exists(candidate)) {
      const std::string match = caseInsensitiveMatch(directory, component);
      if (!match.empty()) {
        candidate.resize(candidate.size() - component.size());
        candidate += match;
      }
    }
    result = std::move(candidate);
    first = false;
  }
  return result;
}

int failureCodeForErrno(int error) {
  switch (error) {
    case ENOENT:
      return kCodeFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kCodePathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return kCodeBadFileName;
    case EISDIR:
      return kCodePathFileAccess;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kCodePermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kCodeDiskFull;
    case EMFILE:
    case ENFILE:
      return kCodeTooManyFiles;
    case ENOMEM:
      return kCodeOutOfMemory;
    case ENOMEDIUM:
      return kCodeDiskNotReady;
    default:
      return kCodeDeviceIo;
  }
}

void OpenFiles::add(dev_t device, ino_t inode) { ids_.push_back({device, inode}); }

void OpenFiles::remove(dev_t device, ino_t inode) {
  auto it = std::find_if(ids_.begin(), ids_.end(), [&](const Id& id) {
    return id.device == device && id.inode == inode;
  });
  if (it != ids_.end()) ids_.erase(it);
}

bool OpenFiles::contains(dev_t device, ino_t inode) const {
  return std::any_of(ids_.begin(), ids_.end(), [&](const Id& id) {
    return id.device == device && id.inode == inode;
  });
}

// ---------------------------------------------------------------- reading

InputFile::~InputFile() { close(); }

void InputFile::open(std::string_view dosPath, OpenFiles& openFiles) {
  close();
  const std::string host = hostPath(dosPath);
  if (host.empty()) throw Failure{kCodeBadFileName};
  // Not blocking: a FIFO is waited for in fill(), where a signal ends the
  // wait; for a regular file the flag changes nothing.
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure{openFailureCode(host, errno)};
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure{failureCodeForErrno(error)};
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw Failure{kCodePathFileAccess};
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  regular_ = S_ISREG(info.st_mode);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  openFiles_ = &openFiles;
  openFiles.add(device_, inode_);
  buffer_.resize(kReadBufferSize);
  begin_ = end_ = 0;
  eof_ = false;
  heldCtrlZ_ = false;
}

void InputFile::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (openFiles_ != nullptr) openFiles_->remove(device_, inode_);
  openFiles_ = nullptr;
  std::vector<char>().swap(buffer_);
  begin_ = end_ = 0;
}

// Waits until a read of a FIFO, pipe or device would not block. The
// signals that end a run are let in only during the wait itself, so one
// that comes just before it is not missed.
void InputFile::waitForInput() {
  BlockedSignals blocked;
  for (;;) {
    if (stopRequested()) throw Aborted{};
    pollfd ready{fd_, POLLIN, 0};
    const int n = ::ppoll(&ready, 1, nullptr, blocked.waitMask());
    if (n > 0 || (n < 0 && errno != EINTR)) return;
  }
}

// Refills the buffer. A Ctrl-Z that ends a chunk is held back until the next
// read shows whether it is the last byte of the file (then it is dropped).
bool InputFile::fill() {
  for (;;) {
    if (eof_ || fd_ < 0) return false;
    std::size_t start = 0;
    if (heldCtrlZ_) {
      buffer_[0] = kCtrlZ;
      start = 1;
    }
    ssize_t n;
    for (;;) {
      if (!regular_) waitForInput();
      n = ::read(fd_, buffer_.data() + start, buffer_.size() - start);
      if (n >= 0) break;
      if (errno != EINTR && errno != EAGAIN) throw Failure{failureCodeForErrno(errno)};
      if (stopRequested()) throw Aborted{};
    }
    heldCtrlZ_ = false;
    begin_ = 0;
    end_ = 0;
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ = start + static_cast<std::size_t>(n);
    if (buffer_[end_ - 1] == kCtrlZ) {
      heldCtrlZ_ = true;
      --end_;
    }
    if (end_ > 0) return true;
  }
}

bool InputFile::atEnd() {
  if (begin_ < end_) return false;
  return !fill();
}

void InputFile::readLine(std::string& line) {
  line.clear();
  for (;;) {
    if (begin_ == end_ && !fill()) return;
    const char* data = buffer_.data() + begin_;
    const std::size_t size = end_ - begin_;
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', size));
    const std::size_t limit = lf ? static_cast<std::size_t>(lf - data) : size;
    const char* cr = static_cast<const char*>(std::memchr(data, '\r', limit));
    const char* stop = cr ? cr : lf;
    if (stop == nullptr) {
      if (line.size() + size > kMaxLineLength) throw Failure{kCodeOutOfStringSpace};
      line.append(data, size);
      begin_ = end_;
      continue;
    }
    line.append(data, static_cast<std::size_t>(stop - data));
    begin_ += static_cast<std::size_t>(stop - data) + 1;
    if (*stop == '\r') {
      if (begin_ == end_ && !fill()) return;
      if (buffer_[begin_] == '\n') ++begin_;
    }
    return;
  }
}

// ---------------------------------------------------------------- writing

TextOutput::~TextOutput() { closeQuietly(); }

void TextOutput::fail(int error) {
  lastError_ = error;
  throw Failure{failureCodeForErrno(error)};
}

void TextOutput::create(std::string_view dosPath, OpenFiles& openFiles) {
  closeQuietly();
  lastError_ = 0;
  const std::string host = hostPath(dosPath);
  if (host.empty()) fail(EINVAL);
  struct stat info;
  if (::stat(host.c_str(), &info) == 0) {
    if (openFiles.contains(info.st_dev, info.st_ino)) {
      lastError_ = EBUSY;
      throw Failure{kCodeFileAlreadyOpen};
    }
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
  }
  int fd;
  do {
    fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Opening a FIFO waits for its reader; a signal ends the wait.
    if (fd < 0 && errno == EINTR && stopRequested()) throw Aborted{};
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    lastError_ = errno;
    throw Failure{openFailureCode(host, lastError_)};
  }
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  openFiles_ = &openFiles;
  openFiles.add(device_, inode_);
  buffer_.clear();
  buffer_.reserve(kWriteBufferSize);
}

void TextOutput::write(std::string_view bytes) {
  if (fd_ < 0) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kWriteBufferSize) flush();
}

void TextOutput::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        // A write to a pipe that is full waits; a signal ends the wait.
        if (stopRequested()) {
          buffer_.clear();
          throw Aborted{};
        }
        continue;
      }
      const int error = errno;
      buffer_.clear();
      fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TextOutput::close() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {
    closeQuietly();
    throw;
  }
  const int fd = fd_;
  fd_ = -1;
  if (openFiles_ != nullptr) openFiles_->remove(device_, inode_);
  openFiles_ = nullptr;
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void TextOutput::closeQuietly() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {  // a Failure, or Aborted by a signal during the write
  }
  ::close(fd_);
  fd_ = -1;
  if (openFiles_ != nullptr) openFiles_->remove(device_, inode_);
  openFiles_ = nullptr;
  buffer_.clear();
}

void removeFileIfExists(std::string_view dosPath, const OpenFiles& openFiles) {
  const std::string host = hostPath(dosPath);
  if (host.empty()) return;
  struct stat info;
  if (::stat(host.c_str(), &info) == 0 && openFiles.contains(info.st_dev, info.st_ino)) {
    return;
  }
  ::unlink(host.c_str());
}

}  // namespace talmor
