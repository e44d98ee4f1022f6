/*
 * Checks the option readers at their limits, the choice between one pass and several threads, and
 * the processor count. The first two tests run tables of cases, and the text streamed after each
 * check names the case that failed.
 */
#include "parallel/pass_choice.h"

#include <gtest/gtest.h>

#include <thread>

namespace talmor {
namespace {

// The same text goes to both readers, whose upper limits differ: 257 is refused as a thread count
// but taken as a chunk size. Leading zeros are allowed, so "0004" reads as 4, while "000" is
// refused as zero. The twenty nines are turned down by their length, before a value is built.
TEST(PassChoice, ThreadsAndChunkSizesAreDigitsInTheirRange) {
  const struct {
    const char* text;
    std::optional<int> threads;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"1", 1, 1},
      {"15", 15, 15},
      {"256", 256, 256},
      {"257", std::nullopt, 257},
      {"0", std::nullopt, std::nullopt},
      {"000", std::nullopt, std::nullopt},
      {"0004", 4, 4},
      {"", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"+3", std::nullopt, std::nullopt},
      {"3 ", std::nullopt, std::nullopt},
      {"4M", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt},
      {"1073741824", std::nullopt, std::uint64_t{1} << 30},
      {"1073741825", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassChoice::readThreads(c.text), c.threads) << c.text;
    EXPECT_EQ(PassChoice::readChunkSize(c.text), c.bytes) << c.text;
  }
}

TEST(PassChoice, OnlyABatchRunOverALargeRegularLogReadsInChunks) {
  // The limit itself already counts as large; one byte less gives a single pass.
  constexpr std::uint64_t kLarge = PassChoice::kSmallestChunkedLog;
  // The fields not named keep their defaults, so this is a regular file without a terminal, state
  // or period.
  const PassFacts large{.logSize = kLarge};
  const struct {
    const char* what;
    int threads;
    PassFacts facts;
    int expected;
  } cases[] = {
      {"a large log", 8, large, 8},
      {"one thread asked for", 1, large, 1},
      {"a terminal", 8, {.interactive = true, .logSize = kLarge}, 1},
      {"a FIFO", 8, {.regularFile = false, .logSize = kLarge}, 1},
      {"a log just below the size", 8, {.logSize = kLarge - 1}, 1},
      {"a small log split on request", 3, {.logSize = 100, .chunkSizeGiven = true}, 3},
      {"an empty log split on request", 3, {.logSize = 0, .chunkSizeGiven = true}, 3},
      {"a state kept", 8, {.logSize = kLarge, .incremental = true}, 1},
      {"a period", 8, {.logSize = kLarge, .period = true}, 1},
      {"a terminal, split on request", 8,
       {.interactive = true, .logSize = 100, .chunkSizeGiven = true}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassChoice::threadsFor(c.threads, c.facts), c.expected) << c.what;
  }
}

TEST(PassChoice, TheProcessorsAreThoseTheProcessMayRunOn) {
  const int processors = PassChoice::processors();
  EXPECT_GE(processors, 1);
  // The standard library may return 0 here when it cannot tell, and then there is no upper bound
  // to compare with.
  const unsigned all = std::thread::hardware_concurrency();
  if (all > 0) {
    EXPECT_LE(processors, static_cast<int>(all));
  }
}

}  // namespace
}  // namespace talmor
