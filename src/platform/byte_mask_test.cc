/*
 * Checks both forms of byteMask against a plain loop over random 64-byte blocks, then bytesBelow
 * and firstBit on fixed values.
 */
#include "platform/byte_mask.h"

#include <gtest/gtest.h>

#include <random>

namespace talmor {
namespace {

TEST(ByteMask, OneBitPerMatchingByte) {
  std::mt19937 random(1);
  char bytes[64];
  for (int round = 0; round < 1000; ++round) {
    // % 7 leaves out the literal's closing NUL; \x80 and \xFF cover bytes with the top bit set.
    for (char& c : bytes) c = "ab \r\n\x80\xFF"[random() % 7];
    std::uint64_t blanks = 0;
    std::uint64_t ends = 0;
    for (int i = 0; i < 64; ++i) {
      if (bytes[i] == ' ') blanks |= std::uint64_t{1} << i;
      if (bytes[i] == '\r' || bytes[i] == '\n') ends |= std::uint64_t{1} << i;
    }
    ASSERT_EQ(byteMask(bytes, ' '), blanks);
    ASSERT_EQ(byteMask(bytes, '\r', '\n'), ends);
  }
  EXPECT_EQ(bytesBelow(0), 0u);
  EXPECT_EQ(bytesBelow(3), 7u);
  EXPECT_EQ(bytesBelow(64), ~std::uint64_t{0});
  EXPECT_EQ(firstBit(std::uint64_t{1} << 40), 40u);
}

}  // namespace
}  // namespace talmor
