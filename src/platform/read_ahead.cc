#include "platform/read_ahead.h"

#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace talmor {

ReadAhead::ReadAhead(int fd, std::span<char* const> blocks, std::size_t blockSize)
    : fd_(fd), blockSize_(blockSize) {
  free_.reserve(blocks.size());
  filled_.reserve(blocks.size());
  free_.assign(blocks.begin(), blocks.end());
  // The new thread starts with the signal mask of this one: with the stop
  // signals held back it never takes one, and a signal always interrupts
  // the waits of the main thread.
  BlockedSignals blocked;
  thread_ = std::thread(&ReadAhead::readBlocks, this);
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  blockFree_.notify_one();
  thread_.join();
}

ReadAhead::Filled ReadAhead::take() {
  std::unique_lock lock(mutex_);
  blockFilled_.wait(lock, [this] { return !filled_.empty(); });
  const Filled next = filled_.front();
  filled_.erase(filled_.begin());
  return next;
}

void ReadAhead::giveBack(char* block) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(block);
  }
  blockFree_.notify_one();
}

void ReadAhead::readBlocks() {
  for (;;) {
    char* block;
    {
      std::unique_lock lock(mutex_);
      blockFree_.wait(lock, [this] { return stop_ || !free_.empty(); });
      if (stop_) return;
      block = free_.front();
      free_.erase(free_.begin());
    }
    ssize_t n;
    do {
      n = ::read(fd_, block, blockSize_);
    } while (n < 0 && errno == EINTR);
    const Filled filled{block, n > 0 ? static_cast<std::size_t>(n) : 0, n < 0 ? errno : 0};
    {
      std::lock_guard lock(mutex_);
      filled_.push_back(filled);
    }
    blockFilled_.notify_one();
    if (filled.last()) return;
  }
}

}  // namespace talmor
