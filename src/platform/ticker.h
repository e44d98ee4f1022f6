// Ticker: a flag that a thread of its own raises once every interval, so
// that code run for every log line can ask whether it is time to look at
// the clock with one load instead of a clock read.
//
// due() is true at the first call and then once after each interval has
// passed (however many intervals passed since the last true). The thread
// starts with the stop signals held back, so that they reach the main
// thread's waits; it is joined by the destructor. When no thread can be
// started, due() is always true (the caller then reads the clock every
// time, as it would without a ticker). Nothing here throws.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace talmor {

class Ticker {
 public:
  explicit Ticker(std::chrono::nanoseconds interval);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  bool due() {
    // Mostly false: one load, no write to the flag's cache line.
    if (!due_.load(std::memory_order_relaxed)) return false;
    due_.store(always_, std::memory_order_relaxed);
    return true;
  }

 private:
  void tick();

  const std::chrono::nanoseconds interval_;
  std::atomic<bool> due_{true};
  bool always_ = false;  // no thread: due every time
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace talmor
