/*
 * Checks that values written through RecordWriter come back from RecordReader, and that bad bytes
 * mark the reader failed. The encoding holds no type marks, so the reads of a round trip must
 * repeat the writes in the same order. Fixed expected bytes pin the byte order, which a round trip
 * alone would not notice.
 */
#include "platform/record_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace talmor {
namespace {

TEST(RecordCoding, ValuesComeBackAsWritten) {
  std::string bytes;
  RecordWriter out(bytes);
  out.u8(0xAB);
  out.flag(true);
  out.flag(false);
  out.u32(0xDEADBEEF);
  out.i32(-5);
  out.u64(0x0123456789ABCDEFULL);
  out.i64(std::numeric_limits<std::int64_t>::min());
  out.f32(-0.0f);
  // 2^24 + 1 has no exact float, so this literal and the one it is compared with both round to
  // 16777216.
  out.f32(16777217.0f);
  out.f32(std::numeric_limits<float>::infinity());
  out.f64(0.1);
  // The length is given because the text holds a zero byte, at which a plain literal would end
  // after "a".
  out.text(std::string("a\0\r\n\xFF", 5));
  out.text("");
  out.raw("XY");

  RecordReader in(bytes);
  EXPECT_EQ(in.u8(), 0xAB);
  EXPECT_TRUE(in.flag());
  EXPECT_FALSE(in.flag());
  EXPECT_EQ(in.u32(), 0xDEADBEEFu);
  EXPECT_EQ(in.i32(), -5);
  EXPECT_EQ(in.u64(), 0x0123456789ABCDEFULL);
  EXPECT_EQ(in.i64(), std::numeric_limits<std::int64_t>::min());
  const float zero = in.f32();
  EXPECT_EQ(zero, 0.0f);
  // -0.0f == 0.0f holds, so only the sign bit shows that the bit pattern survived.
  EXPECT_TRUE(std::signbit(zero));
  EXPECT_EQ(in.f32(), 16777217.0f);
  EXPECT_EQ(in.f32(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(in.f64(), 0.1);
  EXPECT_EQ(in.text(), std::string("a\0\r\n\xFF", 5));
  EXPECT_EQ(in.text(), "");
  EXPECT_EQ(in.raw(2), "XY");
  EXPECT_TRUE(in.ok());
  EXPECT_TRUE(in.atEnd());
}

TEST(RecordCoding, LittleEndianWhateverTheHost) {
  std::string bytes;
  RecordWriter out(bytes);
  out.u32(0x04030201);
  out.text("z");
  // Four bytes of number, eight of length and one of text make 13.
  EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04\x01\0\0\0\0\0\0\0z", 13));
}

// Every way a record can be cut short or hold a value that is not allowed
// leaves the reader failed, with zero values and nothing read outside.
TEST(RecordCoding, DamageMarksTheReaderFailed) {
  std::string textRecord;
  RecordWriter(textRecord).text("hello");
  std::string hugeLength;
  // A length of 2^64 - 1 with no bytes behind it; a bounds check that added it to a position would
  // wrap round.
  RecordWriter(hugeLength).u64(std::numeric_limits<std::uint64_t>::max());
  const struct {
    const char* name;
    std::string bytes;
    int (*read)(RecordReader&);
  } cases[] = {
      {"u32 cut", std::string("\x01\x02\x03", 3), [](RecordReader& in) { return int(in.u32()); }},
      {"u64 cut", std::string(7, '\x01'), [](RecordReader& in) { return int(in.u64()); }},
      {"flag 2", std::string("\x02", 1), [](RecordReader& in) { return int(in.flag()); }},
      {"text cut", textRecord.substr(0, textRecord.size() - 1),
       [](RecordReader& in) { return int(in.text().size()); }},
      {"text length beyond", hugeLength, [](RecordReader& in) { return int(in.text().size()); }},
      {"text longer than its field", textRecord,
       [](RecordReader& in) {
         // Starts non-empty, so that a size of 0 proves the refused read emptied it.
         std::string value = "kept?";
         in.text(value, 4);
         return int(value.size());
       }},
      {"i32 out of range", std::string("\x10\0\0\0", 4),
       [](RecordReader& in) { return int(in.i32In(0, 15)); }},
      {"nothing", "", [](RecordReader& in) { return int(in.u8()); }},
  };
  for (const auto& c : cases) {
    RecordReader in(c.bytes);
    EXPECT_EQ(c.read(in), 0) << c.name;
    EXPECT_FALSE(in.ok()) << c.name;
    // Failed stays failed, even for a read that would fit.
    in.u8();
    EXPECT_FALSE(in.ok()) << c.name;
  }
}

// A text that fits its field is read whole, to the last byte it may have.
TEST(RecordCoding, TextWithinItsField) {
  std::string bytes;
  RecordWriter(bytes).text("hello");
  // 5 is the exact length of "hello", so it catches a limit taken as exclusive.
  for (const std::uint64_t limit : {5u, 6u, 1000u}) {
    RecordReader in(bytes);
    std::string value;
    in.text(value, limit);
    EXPECT_TRUE(in.ok()) << limit;
    EXPECT_EQ(value, "hello") << limit;
    EXPECT_TRUE(in.atEnd()) << limit;
  }
}

}  // namespace
}  // namespace talmor
