// Code page 437: the glyph of every one of the 256 character codes, as the
// PC text screen shows it, and the same glyphs as UTF-8 text.
//
// Code 0 is shown as a blank; codes 1-31 and 127 have their screen glyphs
// (smileys, card suits, arrows, ...), so no byte of a log line ever reaches
// a terminal as a control code.
#pragma once

#include <cstdint>
#include <string>

namespace talmor {

// The Unicode code point of the glyph shown for a code page 437 byte.
char32_t cp437Glyph(std::uint8_t code);

// Appends the glyph of `code` to `out` as UTF-8 (1 to 3 bytes).
void appendCp437AsUtf8(std::string& out, std::uint8_t code);

}  // namespace talmor
