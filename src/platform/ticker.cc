/*
 * Runs the thread that raises due_: tick() sleeps on wake_ one interval at a time until the
 * destructor sets stopping_ under mutex_, notifies and joins.
 */
#include "platform/ticker.h"

#include <system_error>

#include "platform/signals.h"

namespace talmor {

Ticker::Ticker(std::chrono::nanoseconds interval) : interval_(interval) {
  try {
    // The new thread gets the signal mask of this one.
    BlockedSignals blocked;
    thread_ = std::thread(&Ticker::tick, this);
  } catch (const std::system_error&) {
    always_ = true;
  }
}

Ticker::~Ticker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Ticker::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // False means the interval ran out with stopping_ still unset, so a stop does not raise the
    // flag.
    if (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
      due_.store(true, std::memory_order_relaxed);
    }
  }
}

}  // namespace talmor
