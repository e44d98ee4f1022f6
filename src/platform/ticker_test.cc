#include "platform/ticker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace talmor {
namespace {

using namespace std::chrono_literals;

TEST(Ticker, DueAtFirstThenOncePerInterval) {
  Ticker ticker(1ms);
  EXPECT_TRUE(ticker.due());
  EXPECT_FALSE(ticker.due());  // taken: the next interval has not passed
  // Due again once an interval has passed: waited for up to far longer
  // than the interval, so a busy machine does not fail the test.
  bool dueAgain = false;
  for (auto end = std::chrono::steady_clock::now() + 10s;
       !dueAgain && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(1ms);
    dueAgain = ticker.due();
  }
  EXPECT_TRUE(dueAgain);
}

TEST(Ticker, LongIntervalStaysQuietAndEndsAtOnce) {
  // The destructor must not wait for the hour to pass.
  Ticker ticker(std::chrono::hours(1));
  EXPECT_TRUE(ticker.due());
  EXPECT_FALSE(ticker.due());
}

}  // namespace
}  // namespace talmor
