#include "platform/text_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "failure/run_end.h"
#include "platform/dos_path.h"
#include "platform/path_parts.h"
#include "platform/signals.h"
#include "platform/write_behind.h"

namespace talmor {
namespace {

// Whether the symbolic link at `path` (/dev/fd/1 typed as it is), or one
// it leads to, names a file this process has open (/dev/stdout is
// /proc/self/fd/1): such a name is standard output or the like, given on
// purpose, and no one else's link.
bool linksToOwnDescriptor(std::string path) {
  const std::string ownProc = "/proc/" + std::to_string(::getpid()) + "/fd/";
  const auto isOwn = [&ownProc](const std::string& name) {
    for (const std::string_view own : {std::string_view("/proc/self/fd/"),
                                       std::string_view("/dev/fd/"), std::string_view(ownProc)}) {
      if (name.compare(0, own.size(), own) == 0) return true;
    }
    return false;
  };
  if (isOwn(path)) return true;
  for (int hop = 0; hop < 40; ++hop) {
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
    if (n < 0) return false;  // no further link
    const std::string next(text, static_cast<std::size_t>(n));
    if (isOwn(next)) return true;
    if (next.empty() || next[0] == '/') {
      path = next;
    } else {
      path = std::string(directoryPrefixOf(path)) + next;
    }
  }
  return false;
}
// The regular file `at` describes, opened at `path` for writing and
// emptied; -1 when the name no longer holds that file (a link is never
// followed) or it may not be written.
int openInPlace(const std::string& path, const struct stat& at) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != at.st_dev ||
      info.st_ino != at.st_ino || info.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TextOutput::TextOutput() = default;

TextOutput::~TextOutput() { abandon(); }

void TextOutput::fail(int error) {
  lastError_ = error;
  throw Failure{failureCodeForErrno(error)};
}

int TextOutput::openDirect(int& error) {
  // Never waits at the open (a FIFO without its reader, a terminal line
  // without carrier): the file is opened without blocking, looked at, and
  // written blocking as any file once it is one that may be written. A
  // regular file behind a descriptor's name (standard output sent to a
  // file) is emptied first.
  const int fd = ::open(host_.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  refusal_ = refusalFor(info, ownDescriptor_);
  const int flags = ::fcntl(fd, F_GETFL);
  if (refusal_ != nullptr || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = refusal_ != nullptr ? ENXIO : errno;
    ::close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

const char* TextOutput::refusalFor(const struct stat& info, bool ownDescriptor) {
  if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode) && !S_ISBLK(info.st_mode)) return nullptr;
  // The run's own standard output or error, or another descriptor it has
  // (/dev/stdout, /dev/fd/N), is written as given.
  if (ownDescriptor) return nullptr;
  for (const int own : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat standard;
    if (::fstat(own, &standard) == 0 && standard.st_dev == info.st_dev &&
        standard.st_ino == info.st_ino) {
      return nullptr;
    }
  }
  if (S_ISFIFO(info.st_mode)) return "a FIFO is not written to";
  if (S_ISSOCK(info.st_mode)) return "a socket is not written to";
  return "a block device is not written to";
}

std::string TextOutput::lastErrorText() const {
  if (refusal_ != nullptr) return refusal_;
  return lastError_ != 0 ? std::strerror(lastError_) : "failed";
}

void TextOutput::create(std::string_view dosPath, OpenFiles& openFiles,
                        std::string_view typedPath) {
  closeQuietly();
  lastError_ = 0;
  writeError_ = 0;
  dropped_ = false;
  host_ = hostPath(dosPath, typedPath);
  if (host_.empty()) fail(EINVAL);
  directory_ = directoryOf(host_);
  name_ = nameOf(host_);
  if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR);

  // What stands at the name now, without following a link.
  struct stat at;
  hadFile_ = ::lstat(host_.c_str(), &at) == 0;
  if (!hadFile_ && errno != ENOENT) {
    lastError_ = errno;
    throw Failure{openFailureCode(host_, lastError_)};
  }
  bool direct = false;
  refusal_ = nullptr;
  ownDescriptor_ = false;
  if (hadFile_) {
    struct stat target;
    const bool linked = S_ISLNK(at.st_mode) && ::stat(host_.c_str(), &target) == 0;
    ownDescriptor_ = linked && !S_ISDIR(target.st_mode) && linksToOwnDescriptor(host_);
    // The log (or the file of another output) under this name, or behind
    // a link of this name, is never replaced.
    if (openFiles.contains(at.st_dev, at.st_ino) ||
        (linked && openFiles.contains(target.st_dev, target.st_ino))) {
      lastError_ = EBUSY;
      throw Failure{kCodeFileAlreadyOpen};
    }
    if (S_ISDIR(at.st_mode)) fail(EISDIR);
    // A FIFO, socket or block device at the name, or behind a link of it,
    // is no file to write a report into (a FIFO would hold the run at its
    // open, or at every write, for as long as its reader likes).
    refusal_ = refusalFor(at, false);
    if (refusal_ == nullptr && linked) refusal_ = refusalFor(target, ownDescriptor_);
    if (refusal_ != nullptr) {
      lastError_ = ENXIO;
      throw Failure{kCodePathFileAccess};
    }
    direct = (!S_ISREG(at.st_mode) && !S_ISLNK(at.st_mode)) || ownDescriptor_;
  }

  int fd;
  int error = 0;
  struct stat info;
  if (direct) {
    fd = openDirect(error);
  } else {
    fd = replacement_.begin(directory_, name_, hadFile_ && S_ISREG(at.st_mode) ? &at : nullptr,
                            error, &openFiles);
    if (fd < 0 && (error == EACCES || error == EPERM) && hadFile_ && S_ISREG(at.st_mode) &&
        at.st_nlink == 1) {
      // A directory this user may make no file in, holding a file of the
      // name that it may write (a screen directory of another user): that
      // file is written in place, as the run found it.
      replacement_.drop();
      const int inPlace = openInPlace(host_, at);
      if (inPlace >= 0) fd = inPlace;
    }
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
    if (refusal_ != nullptr) throw Failure{kCodePathFileAccess};
    throw Failure{openFailureCode(host_, lastError_)};
  }
  if (replacement_.active() && permissions_ != 0777 && ::fstat(fd, &info) == 0) {
    // No wider than the caller allows (the file's mode as made, or as the
    // replaced file had it).
    ::fchmod(fd, info.st_mode & 0777 & permissions_);
  }
  if (::fstat(fd, &info) != 0) {
    const int failed = errno;
    replacement_.drop();
    ::close(fd);
    fail(failed);
  }
  adopt(fd, info, openFiles, 0);
  if (replacement_.active()) {
    openFiles.addPlace(replacement_.directoryDevice(), replacement_.directoryInode(), name_);
  }
  // A new file that is swapped with a file or link at the name gets the
  // start of its write-back to the disk before the swap, as a rename onto
  // a file starts it on ext4 (against a crash leaving the name with an
  // empty file); a long file replaced is freed aside, and the new one is
  // written back as it is written instead.
  writeBackAtEnd_ = replacement_.active() && hadFile_ &&
                    !(S_ISREG(at.st_mode) && at.st_size >= Replacement::kFreedAside);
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

void TextOutput::adopt(int fd, const struct stat& info, OpenFiles& openFiles,
                       std::uint64_t written) {
  // Not zeroed: every byte is written before it is handed on.
  if (!storage_) storage_ = std::make_unique_for_overwrite<char[]>(kBuffers * kBufferSize);
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  openFiles_ = &openFiles;
  openFiles.add(device_, inode_);
  bufferIndex_ = 0;
  buffer_ = storage_.get();
  used_ = 0;
  handed_ = written;
  capacity_ = kBufferSize;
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
  directory_ = directoryOf(host_);
  name_ = nameOf(host_);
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
  } else if (info.st_nlink != 1) {
    // Written in place, a file of more names would change under them all.
    ::close(fd);
    lastError_ = EMLINK;
    throw Failure{kCodePermissionDenied};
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
  adopt(fd, info, openFiles, keep);
  try {
    behind_ = std::make_unique<WriteBehind>(fd, kBuffers, false);
  } catch (const std::system_error&) {
    // No thread to be had: the file is written here.
  }
}

void TextOutput::overwrite(std::uint64_t at, std::string_view bytes) {
  if (!isOpen()) return;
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

bool TextOutput::takesRoom() const {
  struct stat info {};
  return isOpen() && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

std::uint64_t TextOutput::leaveRoom(std::uint64_t size) {
  if (behind_) {
    // The writing thread moves the file's offset on past the room when it
    // comes to it, after what was handed over before.
    if (writeError_ != 0) fail(writeError_);
    if (used_ > 0) handOver();
    const std::uint64_t at = handed_;
    behind_->leaveRoom(static_cast<std::size_t>(size));
    handed_ += size;
    return at;
  }
  // Everything before the room is written out, so that the file's offset
  // stands where the room begins.
  flush();
  const std::uint64_t at = handed_;
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) fail(errno);
  handed_ += size;
  return at;
}

int TextOutput::writeInPlace(std::uint64_t at, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return 0;
}

void TextOutput::failInPlace(int error) {
  writeError_ = error;
  fail(error);
}

void TextOutput::attachStandardOutput() { attachCopyOf(STDOUT_FILENO); }

void TextOutput::attachCopyOf(int original) {
  closeQuietly();
  lastError_ = 0;
  writeError_ = 0;
  dropped_ = false;
  host_.clear();
  const int fd = ::fcntl(original, F_DUPFD_CLOEXEC, 3);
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

void TextOutput::attachMemory(TextBytes& sink) {
  closeQuietly();
  lastError_ = 0;
  writeError_ = 0;
  dropped_ = false;
  host_.clear();
  openFiles_ = nullptr;
  memory_ = &sink;
  sink.size = 0;
  buffer_ = sink.bytes.get();
  used_ = 0;
  handed_ = 0;
  capacity_ = sink.capacity;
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
  if (!isOpen()) return;
  if (memory_ != nullptr) {
    // Twice the room at least (untouched room takes no memory), so that
    // the bytes so far move seldom, and each move of a large block costs
    // every thread of the run a wait.
    const std::size_t needed = used_ + bytes.size();
    const std::size_t capacity = std::max({needed, 2 * capacity_, std::size_t{1} << 20});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (used_ > 0) std::memcpy(grown.get(), buffer_, used_);
    memory_->bytes = std::move(grown);
    memory_->capacity = capacity;
    buffer_ = memory_->bytes.get();
    capacity_ = capacity;
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ = needed;
    return;
  }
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
    std::size_t piece = size - done;
    if (stopRequested()) {
      // The run is ending: what the file takes at once goes out, in pieces
      // that a pipe with room takes whole; nothing waits for room (a FIFO
      // whose reader takes nothing would hold the run for ever).
      pollfd room{fd_, POLLOUT, 0};
      if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) throw Aborted{};
      piece = std::min<std::size_t>(piece, PIPE_BUF);
    }
    const ssize_t n = ::write(fd_, data + done, piece);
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
  if (!isOpen()) return;
  if (memory_ != nullptr) {
    memory_->size = used_;
    return;
  }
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

void TextOutput::leaveMemory() {
  memory_ = nullptr;
  buffer_ = nullptr;
  used_ = 0;
  capacity_ = 0;
  handed_ = 0;
}

void TextOutput::close() {
  finishWriting();
  const int error = putInPlace();
  if (error != 0) fail(error);
}

void TextOutput::finishWriting() {
  if (!isOpen()) return;
  if (memory_ != nullptr) {
    memory_->size = used_;
    leaveMemory();
    return;
  }
  try {
    flush();
  } catch (...) {
    abandon();
    throw;
  }
  release();
  if (replacement_.active()) {
    if (writeBackAtEnd_) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    // A file without a name yet gets its temporary one; on a full
    // directory that fails, and the file is dropped. The descriptor stays
    // open, and with it the lock that tells other runs the file is no
    // leftover, until the file is in place.
    const int error = replacement_.nameTemporarily(fd_);
    if (error != 0) {
      dropped_ = true;
      ::close(fd_);
      fd_ = -1;
      fail(error);
    }
    finished_ = true;
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

int TextOutput::putInPlace() {
  const int error = putInPlaceKeepingOld();
  return error != 0 ? error : letOldGo();
}

int TextOutput::putInPlaceKeepingOld() {
  if (!awaitingPlace()) return 0;
  const int error = replacement_.putInPlaceKeepingOld();  // drops the file when it fails
  if (error != 0) {
    finished_ = false;
    dropped_ = true;
    lastError_ = error;
    ::close(fd_);
    fd_ = -1;
  }
  return error;
}

void TextOutput::putBack() {
  if (!finished_) return;
  if (replacement_.placed()) {
    replacement_.putBack();
  } else {
    replacement_.drop();
  }
  finished_ = false;
  dropped_ = true;
  ::close(fd_);
  fd_ = -1;
}

int TextOutput::letOldGo() {
  if (!finished_ || !replacement_.placed()) return 0;
  replacement_.letOldGo();
  finished_ = false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    lastError_ = errno;
    return lastError_;
  }
  return 0;
}

bool TextOutput::closeQuietly() {
  try {
    close();
  } catch (...) {  // a Failure, or Aborted by a signal during the write
  }
  return !dropped_;
}

void TextOutput::abandon() {
  if (finished_) {
    putBack();
    return;
  }
  if (memory_ != nullptr) {
    memory_->size = 0;
    leaveMemory();
    return;
  }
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
