#include "platform/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure/run_end.h"
#include "platform/byte_mask.h"
#include "platform/dos_path.h"
#include "platform/read_ahead.h"
#include "platform/signals.h"

namespace talmor {

InputFile::InputFile(std::size_t bufferSize)
    : blockSize_(std::max<std::size_t>(bufferSize, 1)),
      carryRoom_(std::min(blockSize_, kCarryRoom)) {}

InputFile::~InputFile() { close(); }

void InputFile::open(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t from) {
  openFrom(dosPath, openFiles, from, nullptr);
}

void InputFile::open(std::string_view dosPath, OpenFiles& openFiles, const StartChooser& choose) {
  openFrom(dosPath, openFiles, 0, &choose);
}

void InputFile::openFrom(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t from,
                         const StartChooser* choose) {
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
  if (regular_ && choose != nullptr) {
    try {
      from = (*choose)(fd_, static_cast<std::uint64_t>(info.st_size));
    } catch (...) {
      close();
      throw;
    }
  }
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

void InputFile::openShared(int fd, OpenFiles* openFiles, std::uint64_t from) {
  close();
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  fd_ = fd;
  shared_ = true;
  ownsDescriptor_ = false;
  regular_ = true;
  openFiles_ = openFiles;
  if (openFiles_ != nullptr) openFiles_->add(device_, inode_);
  // Two blocks: with no thread reading ahead, one is read into while lines
  // are taken from the other.
  // The blocks of an earlier shared reading are taken again.
  const std::size_t stride = carryRoom_ + blockSize_ + kMaskReach;
  if (!storage_) storage_ = std::make_unique<char[]>(2 * stride);
  for (int i = 0; i < kBlocks; ++i) blocks_[i] = i < 2 ? storage_.get() + i * stride + carryRoom_ : nullptr;
  restartAt(from);
}

void InputFile::shareFrom(std::uint64_t position) {
  ahead_.reset();
  shared_ = true;
  restartAt(position);
}

void InputFile::restartAt(std::uint64_t position) {
  std::vector<char>().swap(long_);
  current_ = nullptr;
  text_ = nullptr;
  begin_ = end_ = 0;
  eof_ = false;
  droppedCtrlZ_ = 0;
  fetched_ = position;
  // A reading moved on mostly takes a few lines there before it moves
  // again: its reads start small and grow to whole blocks.
  sharedRead_ = std::min(blockSize_, kFirstSharedRead);
}

void InputFile::close() {
  if (fd_ < 0) return;
  ahead_.reset();  // before the file closes under its thread
  if (ownsDescriptor_) ::close(fd_);
  // A shared reading's blocks are kept for the next.
  const bool keepBlocks = shared_;
  shared_ = false;
  ownsDescriptor_ = true;
  fd_ = -1;
  if (openFiles_ != nullptr) openFiles_->remove(device_, inode_);
  openFiles_ = nullptr;
  if (!keepBlocks) storage_.reset();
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
    const ssize_t n = shared_ ? ::pread(fd_, block, sharedRead_, static_cast<off_t>(fetched_))
                              : ::read(fd_, block, blockSize_);
    if (n >= 0) {
      if (shared_) sharedRead_ = std::min(blockSize_, 2 * sharedRead_);
      return {block, static_cast<std::size_t>(n)};
    }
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
  overlong_ = false;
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
    if (stop > kMaxLineLength) {
      if (!skipOverlong_) throw Failure{kCodeOutOfStringSpace};
      overlong_ = true;
    }
    if (overlong_ && stop > 0) {
      // The bytes of a line too long are dropped as they come; its line
      // end (or the end of the file) then ends it as any line's does.
      begin_ += stop;
      searched = 0;
      continue;
    }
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

}  // namespace talmor
