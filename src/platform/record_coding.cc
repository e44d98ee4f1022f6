/*
 * Turns numbers and texts into a flat run of bytes and back. No type marks are written, so values
 * must be read with the same types and in the same order as they were written. Floats and text
 * lengths go through u32 and u64, which fix the byte order. When reading, take() checks the bounds
 * and moves the position; a failure clears ok_, and numbers then come back as 0.
 */
#include "platform/record_coding.h"

#include <cstring>

namespace talmor {

void RecordWriter::u32(std::uint32_t value) {
  char bytes[4];
  // Lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  out_.append(bytes, 4);
}

void RecordWriter::u64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  out_.append(bytes, 8);
}

void RecordWriter::f32(float value) {
  std::uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  u32(bits);
}

void RecordWriter::f64(double value) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  u64(bits);
}

void RecordWriter::text(std::string_view value) {
  u64(value.size());
  out_.append(value);
}

const unsigned char* RecordReader::take(std::size_t size) {
  // Comparing with what remains avoids at_ + size, which could wrap for a huge size.
  if (!ok_ || size > bytes_.size() - at_) {
    ok_ = false;
    return nullptr;
  }
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
  at_ += size;
  return at;
}

std::uint8_t RecordReader::u8() {
  const unsigned char* at = take(1);
  return at == nullptr ? 0 : at[0];
}

bool RecordReader::flag() {
  const std::uint8_t value = u8();
  // A byte of 2, say, returns false but also fails the reader, so a caller has to look at more
  // than the result.
  if (value > 1) ok_ = false;
  return value == 1;
}

std::uint32_t RecordReader::u32() {
  const unsigned char* at = take(4);
  if (at == nullptr) return 0;
  std::uint32_t value = 0;
  // Starts at the highest byte, the last one stored: 04 03 02 01 builds up 0x01, 0x0102, 0x010203,
  // 0x01020304.
  for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

std::uint64_t RecordReader::u64() {
  const unsigned char* at = take(8);
  if (at == nullptr) return 0;
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

float RecordReader::f32() {
  const std::uint32_t bits = u32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double RecordReader::f64() {
  const std::uint64_t bits = u64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void RecordReader::text(std::string& value) { text(value, UINT64_MAX); }

void RecordReader::text(std::string& value, std::uint64_t maxSize) {
  const std::uint64_t size = u64();
  // The stored length is checked before it is narrowed to size_t and before anything is allocated
  // for it.
  const unsigned char* at =
      size <= left() && size <= maxSize ? take(static_cast<std::size_t>(size)) : nullptr;
  if (at == nullptr) {
    ok_ = false;
    value.clear();
    return;
  }
  value.assign(reinterpret_cast<const char*>(at), static_cast<std::size_t>(size));
}

std::string RecordReader::text() {
  std::string value;
  text(value);
  return value;
}

std::string_view RecordReader::raw(std::size_t size) {
  const unsigned char* at = take(size);
  // An empty view also comes from a successful size of 0; only ok_ tells the two apart.
  if (at == nullptr) return {};
  return {reinterpret_cast<const char*>(at), size};
}

std::int32_t RecordReader::i32In(std::int32_t low, std::int32_t high) {
  const std::int32_t value = i32();
  // Out of range fails the reader and gives `low`, so the result still lies within the bounds.
  if (value < low || value > high) {
    ok_ = false;
    return low;
  }
  return value;
}

}  // namespace talmor
