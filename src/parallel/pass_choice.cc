/*
 * Turns option texts into bounded numbers and settles whether a run reads in one pass or with the
 * threads asked for. A refused text gives no value, while a failed processor query falls back to
 * 1.
 */
#include "parallel/pass_choice.h"

#include <sched.h>

namespace talmor {
namespace {

// Digits only, at most `most`; none otherwise (also for no digits).
std::optional<std::uint64_t> readNumber(std::string_view text, std::uint64_t most) {
  // Twelve digits at most keep the product below from overflowing 64 bits; leading zeros count
  // towards the twelve.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > most) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> PassChoice::readThreads(std::string_view text) {
  const std::optional<std::uint64_t> value = readNumber(text, kMostThreads);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<std::uint64_t> PassChoice::readChunkSize(std::string_view text) {
  return readNumber(text, kLargestChunk);
}

int PassChoice::processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count < 1 ? 1 : count;
}

int PassChoice::threadsFor(int threads, const PassFacts& facts) {
  if (threads <= 1 || facts.interactive || !facts.regularFile || facts.incremental ||
      facts.period) {
    return 1;
  }
  // A given chunk size lifts only this size limit, not the conditions above.
  if (!facts.chunkSizeGiven && facts.logSize < kSmallestChunkedLog) return 1;
  return threads;
}

}  // namespace talmor
