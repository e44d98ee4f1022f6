/*
 * Checks the code page 437 glyphs and their UTF-8 form: chosen codes first, then all 256 for
 * control characters and duplicates, then whole strings appended byte by byte.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace talmor {
namespace {

TEST(Cp437, GlyphsOfControlAndGraphicCodes) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},      {1, U'\u263A'}, {7, U'\u2022'},  {8, U'\u25D8'},
      {10, U'\u25D9'}, {13, U'\u266A'}, {26, U'\u2192'}, {27, U'\u2190'},
      {31, U'\u25BC'}, {'A', U'A'},     {'~', U'~'},     {127, U'\u2302'},
      {128, U'\u00C7'}, {176, U'\u2591'}, {179, U'\u2502'}, {196, U'\u2500'},
      {201, U'\u2554'}, {219, U'\u2588'}, {225, U'\u00DF'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437Glyph(c.code), c.glyph) << "code " << int(c.code);
  }
}

TEST(Cp437, NoCodeIsShownAsAControlCharacter) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << code;
    // 0x7F is DEL and 0x80 to 0x9F are the C1 controls; 0xA0, the glyph of code 255, lies just
    // past them and is allowed.
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << code;
    seen.insert(glyph);
  }
  // Only 0 and 32 share a glyph, the blank.
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, TextAsUtf8) {
  struct Case {
    std::string_view cp437;
    std::string_view utf8;
  };
  // The NUL case gives its length, since the literal would otherwise end after "a". In the case
  // after it ESC becomes an arrow, which leaves "[2J" as plain text.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xDA\xC4\xBF", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90"},
      {std::string_view("a\0b", 3), "a b"},
      {"\x1B[2J", "\xE2\x86\x90[2J"},
      {"\x81\xE1", "\xC3\xBC\xC3\x9F"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string utf8;
    for (char byte : c.cp437) appendCp437AsUtf8(utf8, static_cast<std::uint8_t>(byte));
    EXPECT_EQ(utf8, c.utf8);
  }
}

}  // namespace
}  // namespace talmor
