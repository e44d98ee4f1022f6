// RecordWriter and RecordReader: a plain field-by-field binary encoding for
// records kept between runs. Every value is written on its own, in a fixed
// little-endian form (floating-point values as their bit patterns), so the
// bytes do not depend on how a compiler lays out a struct; texts are a
// length and their bytes.
//
// The reader never throws and never reads outside its bytes: a read past
// the end, a text longer than what is left or a flag that is neither 0 nor
// 1 gives a zero value and marks the reader failed, which it stays. A
// caller reads all its fields and then asks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

class RecordWriter {
 public:
  // Appends to `out`, which the caller owns (and may reuse: nothing is
  // allocated once it has grown to the record's size).
  explicit RecordWriter(std::string& out) : out_(out) {}

  void u8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void flag(bool value) { u8(value ? 1 : 0); }
  void u32(std::uint32_t value);
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void u64(std::uint64_t value);
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void f32(float value);
  void f64(double value);
  // The length (64 bits) and the bytes.
  void text(std::string_view value);
  // Bytes as they stand, without a length (for fixed-size parts).
  void raw(std::string_view bytes) { out_.append(bytes); }

 private:
  std::string& out_;
};

class RecordReader {
 public:
  // Reads `bytes`, which must outlive the reader.
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t u8();
  bool flag();
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64();
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  float f32();
  double f64();
  std::string text();
  // Reads a text into `value` (reusing its room).
  void text(std::string& value);
  // Reads a text of at most `maxSize` bytes into `value`; a longer one
  // marks the reader failed before anything is copied (value empty).
  void text(std::string& value, std::uint64_t maxSize);
  // The next `size` bytes as they stand (empty and failed if fewer are left).
  std::string_view raw(std::size_t size);
  // An i32 that must lie in [low, high]; outside it marks the reader failed.
  std::int32_t i32In(std::int32_t low, std::int32_t high);

  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }
  // Marks the reader failed (for a value the caller finds wrong).
  void fail() { ok_ = false; }

 private:
  // The next `size` bytes, or null (and failed) when fewer are left.
  const unsigned char* take(std::size_t size);

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace talmor
