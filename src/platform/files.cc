#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "failure/run_end.h"
#include "platform/byte_mask.h"
#include "platform/read_ahead.h"
#include "platform/signals.h"
#include "platform/write_behind.h"

namespace talmor {
namespace {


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

// Whether the symbolic link at `path`, or one it leads to, names a file
// this process has open (/dev/stdout is /proc/self/fd/1): such a name is
// standard output or the like, given on purpose, and no one else's link.
bool linksToOwnDescriptor(std::string path) {
  const std::string ownProc = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (int hop = 0; hop < 40; ++hop) {
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
    if (n < 0) return false;  // no further link
    const std::string next(text, static_cast<std::size_t>(n));
    for (const std::string_view own : {std::string_view("/proc/self/fd/"),
                                       std::string_view("/dev/fd/"), std::string_view(ownProc)}) {
      if (next.compare(0, own.size(), own) == 0) return true;
    }
    if (next.empty() || next[0] == '/') {
      path = next;
    } else {
      const std::size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
  }
  return false;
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

std::string hostPath(std::string_view dosPath, std::string_view typedPath) {
  if (typedPath.size() != dosPath.size()) typedPath = dosPath;
  std::string result;
  std::size_t i = 0;
  if (!dosPath.empty() && (dosPath[0] == '/' || dosPath[0] == '\\')) {
    result.push_back('/');
    i = 1;
  }
  bool first = true;
  // A component found under no spelling has nothing below it: the rest of
  // the path is taken as typed, without a look at the file system.
  bool looking = true;
  while (i <= dosPath.size()) {
    std::size_t end = dosPath.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = dosPath.size();
    const std::string_view component = dosPath.substr(i, end - i);
    const std::string_view typed = typedPath.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    if (!first && result != "/") result += '/';
    first = false;
    const std::size_t nameAt = result.size();
    if (component == "." || component == "..") {
      result += component;
      continue;
    }
    if (looking) {
      result += component;
      if (exists(result)) continue;
      const std::string directory = nameAt == 0 ? "." : result.substr(0, nameAt);
      const std::string match = caseInsensitiveMatch(directory, component);
      result.resize(nameAt);
      if (!match.empty()) {
        result += match;
        continue;
      }
      looking = false;
    }
    result += typed;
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

void OpenFiles::addPlace(dev_t device, ino_t directory, const std::string& name) {
  places_.push_back({device, directory, name});
}

void OpenFiles::removePlace(dev_t device, ino_t directory, const std::string& name) {
  auto it = std::find_if(places_.begin(), places_.end(), [&](const Place& place) {
    return place.device == device && place.directory == directory && place.name == name;
  });
  if (it != places_.end()) places_.erase(it);
}

bool OpenFiles::containsPlace(dev_t device, ino_t directory, const std::string& name) const {
  return std::any_of(places_.begin(), places_.end(), [&](const Place& place) {
    return place.device == device && place.directory == directory && place.name == name;
  });
}

// ---------------------------------------------------------------- reading

InputFile::InputFile(std::size_t bufferSize)
    : blockSize_(std::max<std::size_t>(bufferSize, 1)),
      carryRoom_(std::min(blockSize_, kCarryRoom)) {}

InputFile::~InputFile() { close(); }

void InputFile::open(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t from) {
  close();
  const std::string host = hostPath(dosPath);
  if (host.empty()) throw Failure{kCodeBadFileName};
  // Not blocking: a FIFO is waited for in fetch(), where a signal ends the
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
  const std::size_t stride = carryRoom_ + blockSize_ + kMaskReach;
  // Zeroed: the look past the last byte read reads the reach (its bits are
  // cut off, but the bytes are defined).
  storage_ = std::make_unique<char[]>(kBlocks * stride);
  for (int i = 0; i < kBlocks; ++i) blocks_[i] = storage_.get() + i * stride + carryRoom_;
  current_ = nullptr;
  text_ = nullptr;
  begin_ = end_ = 0;
  eof_ = false;
  fetched_ = droppedCtrlZ_ = 0;
  if (regular_ && from > 0) {
    if (::lseek(fd_, static_cast<off_t>(from), SEEK_SET) < 0) {
      const int error = errno;
      close();
      throw Failure{failureCodeForErrno(error)};
    }
    fetched_ = from;
  }
  if (regular_) {
    try {
      ahead_ = std::make_unique<ReadAhead>(fd_, blocks_, blockSize_);
    } catch (const std::system_error&) {
      // No thread to be had: the file is read here, as a pipe is.
    }
  }
}

void InputFile::close() {
  if (fd_ < 0) return;
  ahead_.reset();  // before the file closes under its thread
  ::close(fd_);
  fd_ = -1;
  if (openFiles_ != nullptr) openFiles_->remove(device_, inode_);
  openFiles_ = nullptr;
  storage_.reset();
  std::vector<char>().swap(long_);
  current_ = nullptr;
  text_ = nullptr;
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

void InputFile::release(char* block) {
  if (block != nullptr && ahead_) ahead_->giveBack(block);
}

InputFile::Block InputFile::fetch() {
  if (ahead_) {
    const ReadAhead::Filled filled = ahead_->take();
    if (!filled.last()) return {filled.data, filled.size};
    // The thread has ended, and every block is this thread's again. What
    // it took for the end is not the end yet: the end is where a read
    // finds it when the bytes are needed, so that a log that grew in
    // between is read on, below.
    ahead_.reset();
    if (filled.error != 0) throw Failure{failureCodeForErrno(filled.error)};
  }
  char* const block = current_ == blocks_[0] ? blocks_[1] : blocks_[0];
  for (;;) {
    if (!regular_) waitForInput();
    const ssize_t n = ::read(fd_, block, blockSize_);
    if (n >= 0) return {block, static_cast<std::size_t>(n)};
    if (errno != EINTR && errno != EAGAIN) throw Failure{failureCodeForErrno(errno)};
    if (stopRequested()) throw Aborted{};
  }
}

void InputFile::readMore() {
  const std::size_t left = end_ - begin_;
  const Block next = fetch();
  if (next.size == 0) {
    eof_ = true;
    // The bytes before begin_ were handed out as lines, and a line never
    // takes the file's last byte before the end is known, so an unread
    // Ctrl-Z at end_ - 1 is the last byte of the file.
    if (left > 0 && text_[end_ - 1] == kCtrlZ) {
      --end_;
      droppedCtrlZ_ = 1;
    }
    release(next.data);
    return;
  }
  fetched_ += next.size;
  if (left <= carryRoom_) {
    // The usual case: the start of a line moves into the room in front of
    // the new bytes, and the block it was in goes back to be read into.
    char* const start = next.data - left;
    if (left > 0) std::memcpy(start, text_ + begin_, left);
    release(current_);
    current_ = next.data;
    text_ = start;
  } else {
    // A longer unfinished line is gathered with the new bytes in long_.
    if (current_ != nullptr) {
      long_.resize(left + next.size + kMaskReach);
      std::memcpy(long_.data(), text_ + begin_, left);
      release(current_);
      current_ = nullptr;
    } else {
      if (begin_ > 0) std::memmove(long_.data(), long_.data() + begin_, left);
      long_.resize(left + next.size + kMaskReach);
    }
    std::memcpy(long_.data() + left, next.data, next.size);
    release(next.data);
    text_ = long_.data();
  }
  begin_ = 0;
  end_ = left + next.size;
}

std::string_view InputFile::partialLine() const {
  std::string_view bytes(text_ + begin_, end_ - begin_);
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return bytes.substr(0, kMaxLineLength);
}

bool InputFile::atEndReading() {
  while (!answersFromBuffer()) readMore();
  return begin_ == end_;
}

std::string_view InputFile::nextLine() {
  // Bytes before begin_ + searched hold no line end.
  std::size_t searched = 0;
  for (;;) {
    const char* data = text_ + begin_;
    const std::size_t size = end_ - begin_;
    searched = std::min(searched, size);  // a dropped Ctrl-Z shortens the bytes
    // The first CR or LF, 64 bytes at a time (the buffer has room for the
    // reach of the last look past end_).
    std::size_t stop = size;
    for (std::size_t at = searched; at < size; at += kMaskReach) {
      const std::uint64_t ends = byteMask(data + at, '\r', '\n') & bytesBelow(size - at);
      if (ends != 0) {
        stop = at + firstBit(ends);
        break;
      }
    }
    if (stop > kMaxLineLength) throw Failure{kCodeOutOfStringSpace};
    if (stop < size && data[stop] == '\n') {
      begin_ += stop + 1;
      return {data, stop};
    }
    // A CR ends the line once the byte after it is known (a LF after it
    // belongs to the line end).
    if (stop < size && (stop + 1 < size || eof_)) {
      begin_ += stop + 1;
      if (begin_ < end_ && text_[begin_] == '\n') ++begin_;
      return {data, stop};
    }
    if (stop == size && (eof_ || fd_ < 0)) {
      begin_ = end_;
      return {data, size};  // the last line, without a line end
    }
    searched = stop;
    // A stop signal is acted on between blocks, also within a line that
    // runs on for megabytes (a damaged log read from a regular file).
    if (stopRequested()) throw Aborted{};
    readMore();
  }
}

// ---------------------------------------------------------------- writing

TextOutput::TextOutput() = default;

TextOutput::~TextOutput() { abandon(); }

void TextOutput::fail(int error) {
  lastError_ = error;
  throw Failure{failureCodeForErrno(error)};
}

int TextOutput::openDirect(int& error) {
  int fd;
  do {
    // Opening a FIFO waits for its reader; a signal ends the wait. A
    // regular file behind a descriptor's name (standard output sent to a
    // file) is emptied first.
    fd = ::open(host_.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
    if (fd < 0 && errno == EINTR && stopRequested()) throw Aborted{};
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return fd;
}

void TextOutput::create(std::string_view dosPath, OpenFiles& openFiles,
                        std::string_view typedPath) {
  closeQuietly();
  lastError_ = 0;
  writeError_ = 0;
  dropped_ = false;
  host_ = hostPath(dosPath, typedPath);
  if (host_.empty()) fail(EINVAL);
  const std::size_t slash = host_.rfind('/');
  directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : host_.substr(0, slash);
  name_ = slash == std::string::npos ? host_ : host_.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR);

  // What stands at the name now, without following a link.
  struct stat at;
  hadFile_ = ::lstat(host_.c_str(), &at) == 0;
  if (!hadFile_ && errno != ENOENT) {
    lastError_ = errno;
    throw Failure{openFailureCode(host_, lastError_)};
  }
  bool direct = false;
  if (hadFile_) {
    struct stat target;
    const bool linked = S_ISLNK(at.st_mode) && ::stat(host_.c_str(), &target) == 0;
    // The log (or the file of another output) under this name, or behind
    // a link of this name, is never replaced.
    if (openFiles.contains(at.st_dev, at.st_ino) ||
        (linked && openFiles.contains(target.st_dev, target.st_ino))) {
      lastError_ = EBUSY;
      throw Failure{kCodeFileAlreadyOpen};
    }
    if (S_ISDIR(at.st_mode)) fail(EISDIR);
    direct = (!S_ISREG(at.st_mode) && !S_ISLNK(at.st_mode)) ||
             (linked && (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode) ||
                         (!S_ISDIR(target.st_mode) && linksToOwnDescriptor(host_))));
  }

  int fd;
  int error = 0;
  struct stat info;
  if (direct) {
    fd = openDirect(error);
  } else {
    fd = replacement_.begin(directory_, name_, hadFile_ && S_ISREG(at.st_mode) ? &at : nullptr,
                            error);
    if (fd >= 0 && openFiles.containsPlace(replacement_.directoryDevice(),
                                           replacement_.directoryInode(), name_)) {
      replacement_.drop();
      ::close(fd);
      lastError_ = EBUSY;
      throw Failure{kCodeFileAlreadyOpen};
    }
  }
  if (fd < 0) {
    replacement_.drop();
    lastError_ = error;
    throw Failure{openFailureCode(host_, lastError_)};
  }
  if (::fstat(fd, &info) != 0) {
    const int failed = errno;
    replacement_.drop();
    ::close(fd);
    fail(failed);
  }
  // Not zeroed: every byte is written before it is handed on.
  if (!storage_) storage_ = std::make_unique_for_overwrite<char[]>(kBuffers * kBufferSize);
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  openFiles_ = &openFiles;
  openFiles.add(device_, inode_);
  if (replacement_.active()) {
    openFiles.addPlace(replacement_.directoryDevice(), replacement_.directoryInode(), name_);
  }
  bufferIndex_ = 0;
  buffer_ = storage_.get();
  used_ = 0;
  handed_ = 0;
  capacity_ = kBufferSize;
  if (S_ISREG(info.st_mode)) {
    // A long file that this one replaces is written back to the disk at
    // the rename (ext4 and XFS do so); see write_behind.h.
    const bool writeBack = hadFile_ && S_ISREG(at.st_mode) && at.st_size > 0;
    try {
      behind_ = std::make_unique<WriteBehind>(fd, kBuffers, writeBack);
    } catch (const std::system_error&) {
      // No thread to be had: the file is written here.
    }
  }
}

void TextOutput::extend(std::string_view dosPath, OpenFiles& openFiles,
                        std::uint64_t keep, std::string_view typedPath) {
  closeQuietly();
  lastError_ = 0;
  writeError_ = 0;
  dropped_ = false;
  const std::string host = hostPath(dosPath, typedPath);
  if (host.empty()) fail(EINVAL);
  // Written in place: there is no new file to put in place or to drop.
  host_ = host;
  const std::size_t slash = host_.rfind('/');
  directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : host_.substr(0, slash);
  name_ = slash == std::string::npos ? host_ : host_.substr(slash + 1);
  hadFile_ = true;
  const int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    throw Failure{openFailureCode(host, lastError_)};
  }
  struct stat info;
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EISDIR;
  } else if (openFiles.contains(info.st_dev, info.st_ino)) {
    ::close(fd);
    lastError_ = EBUSY;
    throw Failure{kCodeFileAlreadyOpen};
  } else if (::ftruncate(fd, static_cast<off_t>(keep)) != 0 ||
             ::lseek(fd, 0, SEEK_END) < 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    fail(error);
  }
  if (!storage_) storage_ = std::make_unique_for_overwrite<char[]>(kBuffers * kBufferSize);
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  openFiles_ = &openFiles;
  openFiles.add(device_, inode_);
  bufferIndex_ = 0;
  buffer_ = storage_.get();
  used_ = 0;
  handed_ = keep;
  capacity_ = kBufferSize;
  try {
    behind_ = std::make_unique<WriteBehind>(fd, kBuffers, false);
  } catch (const std::system_error&) {
    // No thread to be had: the file is written here.
  }
}

void TextOutput::overwrite(std::uint64_t at, std::string_view bytes) {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
}

std::string TextOutput::writtenSoFarPath() const {
  return fd_ < 0 ? host_ : "/proc/self/fd/" + std::to_string(fd_);
}

void TextOutput::attachStandardOutput() {
  closeQuietly();
  lastError_ = 0;
  writeError_ = 0;
  dropped_ = false;
  host_.clear();
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) fail(errno);
  if (!storage_) storage_ = std::make_unique_for_overwrite<char[]>(kBuffers * kBufferSize);
  fd_ = fd;
  openFiles_ = nullptr;
  bufferIndex_ = 0;
  buffer_ = storage_.get();
  used_ = 0;
  handed_ = 0;
  capacity_ = kBufferSize;
}

void TextOutput::handOver() {
  behind_->handOver(buffer_, used_);
  handed_ += used_;
  bufferIndex_ = (bufferIndex_ + 1) % kBuffers;
  buffer_ = storage_.get() + bufferIndex_ * kBufferSize;
  used_ = 0;
  // The pieces are written in turn, so once no more than kBuffers - 1 are
  // pending the next buffer (handed over kBuffers turns ago) is free.
  const int error = behind_->waitUntilPending(kBuffers - 1);
  if (error != 0) {
    writeError_ = error;
    fail(error);
  }
}

void TextOutput::writeThrough(std::string_view bytes) {
  if (fd_ < 0) return;
  if (writeError_ != 0) fail(writeError_);
  if (behind_) {
    // Full buffers go to the writing thread, however long the bytes.
    while (bytes.size() > capacity_ - used_) {
      const std::size_t room = capacity_ - used_;
      std::memcpy(buffer_ + used_, bytes.data(), room);
      used_ = capacity_;
      bytes.remove_prefix(room);
      handOver();
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  flush();
  if (bytes.size() >= capacity_) {
    handed_ += bytes.size();
    writeOut(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(buffer_, bytes.data(), bytes.size());
  used_ = bytes.size();
}

void TextOutput::writeOut(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) {
        // A write to a pipe that is full waits; a signal ends the wait.
        if (stopRequested()) throw Aborted{};
        continue;
      }
      writeError_ = errno;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void TextOutput::flush() {
  if (fd_ < 0) return;
  if (writeError_ != 0) fail(writeError_);
  if (behind_) {
    if (used_ > 0) behind_->handOver(buffer_, used_);
    handed_ += used_;
    used_ = 0;  // with nothing pending the buffer is free again
    const int error = behind_->waitUntilPending(0);
    if (error != 0) {
      writeError_ = error;
      fail(error);
    }
    return;
  }
  const std::size_t size = used_;
  handed_ += used_;
  used_ = 0;  // written or, after an error, dropped
  writeOut(buffer_, size);
}

// Ends the writing thread and takes the file and its place out of the
// open files; the buffers are kept for a next file.
void TextOutput::release() {
  behind_.reset();  // writes what it was handed; before the file closes
  if (openFiles_ != nullptr) {
    openFiles_->remove(device_, inode_);
    if (replacement_.active()) {
      openFiles_->removePlace(replacement_.directoryDevice(), replacement_.directoryInode(),
                              name_);
    }
  }
  openFiles_ = nullptr;
  used_ = 0;
  capacity_ = 0;
}

void TextOutput::close() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {
    abandon();
    throw;
  }
  release();
  const int fd = fd_;
  fd_ = -1;
  if (replacement_.active()) {
    const int error = replacement_.putInPlace(fd);  // drops the file when it fails
    if (error != 0) {
      dropped_ = true;
      ::close(fd);
      fail(error);
    }
  }
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

bool TextOutput::closeQuietly() {
  try {
    close();
  } catch (...) {  // a Failure, or Aborted by a signal during the write
  }
  return !dropped_;
}

void TextOutput::abandon() {
  if (fd_ < 0) return;
  dropped_ = replacement_.active();
  if (!dropped_) {
    // Written directly: what was written goes out, as far as it can.
    try {
      flush();
    } catch (...) {  // a Failure, or Aborted by a signal during the write
    }
  }
  release();
  replacement_.drop();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace talmor
