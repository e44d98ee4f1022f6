#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace talmor {
namespace {

TEST(KeyDecoder, FirstKeyOfTheBytes) {
  struct Case {
    std::string_view bytes;
    bool complete;
    int key;
    std::size_t length;
  };
  const Case cases[] = {
      {"", true, kNoKey, 0},
      {"p", false, 'p', 1},
      {"Bx", false, 'B', 1},
      {"\r", false, '\r', 1},
      // A lone Esc: only when nothing can follow any more.
      {"\x1B", false, kNoKey, 0},
      {"\x1B", true, kEscape, 1},
      {"\x1B\x1B", false, kEscape, 1},
      // Cursor and function keys, in their several forms, are one key.
      {"\x1B[A", false, kSpecialKey, 3},
      {"\x1BOP", false, kSpecialKey, 3},
      {"\x1B[15~x", false, kSpecialKey, 5},
      {"\x1B[1;5C", false, kSpecialKey, 6},
      {"\x1B[[A", false, kSpecialKey, 4},
      {"\x1B[1;", false, kNoKey, 0},
      {"\x1B[1;", true, kSpecialKey, 4},
      {"\x1B[", true, kSpecialKey, 2},
      {"\x1BO", true, kSpecialKey, 2},
      {"\x1B[1\x1B", false, kSpecialKey, 3},
      // Alt and a key.
      {"\x1Bx", false, kSpecialKey, 2},
      // UTF-8 characters are one key.
      {"\xC3\xA4q", false, kSpecialKey, 2},
      {"\xE2\x82\xAC", false, kSpecialKey, 3},
      {"\xE2\x82", false, kNoKey, 0},
      {"\xE2\x82", true, kSpecialKey, 2},
      {"\xC3q", false, kSpecialKey, 1},
      {"\x80", false, 0x80, 1},
  };
  for (const Case& c : cases) {
    const DecodedKey decoded = decodeKey(c.bytes, c.complete);
    EXPECT_EQ(decoded.key, c.key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace talmor
