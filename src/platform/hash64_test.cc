/*
 * Pins hash64 down in two ways: against fixed reference values for chosen lengths and seeds, and
 * against itself, with the same bytes read from different offsets in memory. The first fails if
 * the function's values change, the second if they depend on where the bytes lie.
 */
#include "platform/hash64.h"

#include <gtest/gtest.h>

#include <string>

namespace talmor {
namespace {

// Reference values of the XXH64 function, one for each path through it:
// no stripe, the 8-, 4- and 1-byte tails, whole and partial stripes.
TEST(Hash64, KnownValues) {
  // Holds each byte value once, so bytes above 127 are hashed too; three copies make 768 bytes,
  // which is 24 whole 32-byte stripes and no tail.
  std::string bytes256;
  for (int i = 0; i < 256; ++i) bytes256.push_back(static_cast<char>(i));
  // 4 * 16 + 3 = 67 bytes: two whole stripes, then a tail of 3.
  const std::string stripes = std::string("0123456789abcdef") + "0123456789abcdef" +
                              "0123456789abcdef" + "0123456789abcdef" + "xyz";
  const struct {
    std::string bytes;
    std::uint64_t seed;
    std::uint64_t hash;
  } cases[] = {
      {"", 0, 0xEF46DB3751D8E999ULL},
      {"", 12345, 0x95584AF7701F808DULL},
      {"a", 0, 0xD24EC4F1A98C6E5BULL},
      {"abc", 0, 0x44BC2CF5AD770999ULL},
      {"abc", 12345, 0x01700E64F6F23509ULL},
      {"Nobody inspects the spammish repetition", 0, 0xFBCEA83C8A378BF1ULL},
      {std::string(31, 'x'), 0, 0x60DD0D01083B99F0ULL},
      {std::string(31, 'x'), 12345, 0xC3E8C4EAC532C4BFULL},
      {bytes256 + bytes256 + bytes256, 0, 0x8E03C838C596036FULL},
      {stripes, 0, 0x98AD8FF4BA176C8FULL},
      {stripes, 12345, 0x08A750828138763FULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hash64(c.bytes, c.seed), c.hash) << c.bytes.size() << " bytes";
  }
}

TEST(Hash64, SameBytesAtAnyAlignment) {
  std::string buffer(300, '\0');
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 7 + 3);
  const std::uint64_t expected = hash64(buffer.data() + 1, 200);
  // The two bytes in front put the range at offset 2, where the first hash read it at offset 1.
  std::string copy = "ab" + buffer.substr(1, 200);
  EXPECT_EQ(hash64(copy.data() + 2, 200), expected);
  // Byte 100 of the copy is byte 98 of the hashed range, so the flipped bit lies inside it.
  copy[100] ^= 1;
  EXPECT_NE(hash64(copy.data() + 2, 200), expected);
}

}  // namespace
}  // namespace talmor
