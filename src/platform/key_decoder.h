// KeyDecoder: turns the bytes a terminal sends for the keyboard into keys.
//
// A lone Esc byte is the Esc key. An escape sequence (ESC [ ... final byte,
// ESC O x, ESC [ [ x of the Linux console, or ESC and one other byte as sent
// for Alt and a key) is one key, kSpecialKey. A UTF-8 character is one key:
// its byte when it is ASCII, kSpecialKey otherwise. Every other byte is the
// key of that code.
#pragma once

#include <cstddef>
#include <string_view>

namespace talmor {

struct DecodedKey {
  int key;              // the key; kNoKey when more bytes are needed
  std::size_t length;   // bytes taken; 0 when more bytes are needed
};

// Decodes the first key of `bytes`. When the bytes may still go on (a lone
// ESC, or the start of a sequence or of a UTF-8 character) and `complete`
// is false, asks for more ({kNoKey, 0}); with `complete` true what is there
// is taken as it stands. Empty bytes give {kNoKey, 0}.
DecodedKey decodeKey(std::string_view bytes, bool complete);

}  // namespace talmor
