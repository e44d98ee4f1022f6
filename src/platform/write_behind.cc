#include "platform/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace talmor {
namespace {

constexpr std::size_t kWriteBackStretch = std::size_t{4} << 20;

// Writes all of a piece; the errno when a write fails, else 0.
int writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

WriteBehind::WriteBehind(int fd, std::size_t maxPending, bool writeBack) : fd_(fd) {
  // Room left goes between the buffers, one at most after each.
  pending_.reserve(2 * maxPending);
  // The new thread starts with this one's signal mask: with the stop
  // signals held back it never takes one, and they always interrupt the
  // waits of the main thread.
  BlockedSignals blocked;
  thread_ = std::thread(&WriteBehind::writePieces, this, writeBack);
}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  pieceQueued_.notify_one();
  thread_.join();
}

void WriteBehind::handOver(const char* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({data, size});
  }
  pieceQueued_.notify_one();
}

void WriteBehind::leaveRoom(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({nullptr, size});
  }
  pieceQueued_.notify_one();
}

int WriteBehind::waitUntilPending(std::size_t count) {
  std::unique_lock lock(mutex_);
  pieceWritten_.wait(lock, [&] { return pending_.size() <= count; });
  return error_;
}

void WriteBehind::writePieces(bool writeBack) {
  std::size_t written = 0;      // bytes written so far
  std::size_t writtenBack = 0;  // of which write-back was started
  for (;;) {
    Piece piece;
    bool failed;
    {
      std::unique_lock lock(mutex_);
      pieceQueued_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (pending_.empty()) return;  // stopped, and everything is written
      piece = pending_.front();
      failed = error_ != 0;
    }
    // After a failed write the rest is dropped: bytes after a lost piece
    // would leave a hole in the file.
    int error = 0;
    if (!failed && piece.data == nullptr) {
      if (::lseek(fd_, static_cast<off_t>(piece.size), SEEK_CUR) < 0) error = errno;
    } else if (!failed) {
      error = writeAll(fd_, piece.data, piece.size);
    }
    if (writeBack && error == 0 && !failed) {
      // Only a request: any error shows where it always does.
      written += piece.size;
      if (written - writtenBack >= kWriteBackStretch) {
        ::sync_file_range(fd_, static_cast<off_t>(writtenBack),
                          static_cast<off_t>(written - writtenBack), SYNC_FILE_RANGE_WRITE);
        writtenBack = written;
      }
    }
    {
      std::lock_guard lock(mutex_);
      pending_.erase(pending_.begin());
      if (error != 0) error_ = error;
    }
    pieceWritten_.notify_one();
  }
}

}  // namespace talmor
