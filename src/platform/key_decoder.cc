#include "platform/key_decoder.h"

#include "platform/keys.h"

namespace talmor {
namespace {

constexpr unsigned char kEsc = 27;

unsigned char byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// What to answer when the bytes stop before a key is whole.
DecodedKey cutShort(std::string_view bytes, bool complete, int key) {
  if (!complete) return {kNoKey, 0};
  return {key, bytes.size()};
}

// ESC [ parameters intermediates final. The Linux console sends
// ESC [ [ A for its first function keys.
DecodedKey controlSequence(std::string_view bytes, bool complete) {
  std::size_t i = 2;
  if (i < bytes.size() && bytes[i] == '[') {
    if (i + 1 < bytes.size()) return {kSpecialKey, i + 2};
    return cutShort(bytes, complete, kSpecialKey);
  }
  for (; i < bytes.size(); ++i) {
    const unsigned char b = byteAt(bytes, i);
    if (b >= 0x40 && b <= 0x7E) return {kSpecialKey, i + 1};
    // A byte that cannot belong to the sequence ends it before itself.
    if (b < 0x20 || b > 0x3F) return {kSpecialKey, i};
  }
  return cutShort(bytes, complete, kSpecialKey);
}

DecodedKey utf8Character(std::string_view bytes, bool complete) {
  const unsigned char lead = byteAt(bytes, 0);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::size_t i = 1;
  for (; i < length && i < bytes.size(); ++i) {
    const unsigned char b = byteAt(bytes, i);
    if (b < 0x80 || b > 0xBF) return {kSpecialKey, i};
  }
  if (i == length) return {kSpecialKey, length};
  return cutShort(bytes, complete, kSpecialKey);
}

}  // namespace

DecodedKey decodeKey(std::string_view bytes, bool complete) {
  if (bytes.empty()) return {kNoKey, 0};
  const unsigned char first = byteAt(bytes, 0);
  if (first >= 0xC2 && first <= 0xF4) return utf8Character(bytes, complete);
  if (first != kEsc) return {first, 1};
  if (bytes.size() == 1) return cutShort(bytes, complete, kEscape);
  const unsigned char second = byteAt(bytes, 1);
  if (second == kEsc) return {kEscape, 1};
  if (second == '[') return controlSequence(bytes, complete);
  if (second == 'O') {
    if (bytes.size() >= 3) return {kSpecialKey, 3};
    return cutShort(bytes, complete, kSpecialKey);
  }
  return {kSpecialKey, 2};
}

}  // namespace talmor
