// The way the program writes numbers.
//
// Pictures ("###", "####", "##.#", "###.##", "######"): the value rounded
// half away from zero to the picture's decimals, right-aligned in the
// picture's width; a negative value uses one position for "-"; a value that
// does not fit is written in full behind "%".
//
// Plain numbers: a sign position (blank or "-"), the digits and one
// trailing blank. Single-precision values show up to 7 significant digits,
// double-precision values up to 16; whole values are written as integers,
// no trailing zeros, a "0" before the point of a value below 1. The joined
// form has the sign position but no trailing blank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace talmor {

std::string pictureText(double value, std::string_view picture);

// The same picture text, formed in place: no allocation for any value that
// fits 64 bits once scaled. view() lives as long as the object.
class PictureText {
 public:
  PictureText(double value, std::string_view picture);
  PictureText(const PictureText&) = delete;
  PictureText& operator=(const PictureText&) = delete;
  std::string_view view() const { return text_; }

 private:
  char buffer_[32];
  std::unique_ptr<char[]> large_;  // a text longer than buffer_
  std::string_view text_;
};

// The joined form of a number (sign position and digits) with up to
// `significant` significant digits, formed in place: no allocation for the
// values a log gives. view() lives as long as the object.
class JoinedText {
 public:
  JoinedText(double value, int significant);
  explicit JoinedText(float value) : JoinedText(static_cast<double>(value), 7) {}
  explicit JoinedText(double value) : JoinedText(value, 16) {}
  // A whole number (the form of joinedInteger).
  explicit JoinedText(std::int64_t value);
  JoinedText(const JoinedText&) = delete;
  JoinedText& operator=(const JoinedText&) = delete;
  std::string_view view() const { return text_; }

 private:
  char buffer_[48];
  std::string large_;  // the general way's text
  std::string_view text_;
};

std::string plainNumber(float value);
std::string plainNumber(double value);
std::string joinedNumber(float value);
std::string joinedNumber(double value);
// A whole number with its sign position, no trailing blank (" 1234").
std::string joinedInteger(std::int64_t value);

// Rounds to the nearest whole number, a half to the even neighbour; beyond
// the 64-bit range throws Failure{6}.
std::int64_t roundHalfEven(double value);

// The two ways a byte total becomes kilobytes (bytes / 1024, a half to the
// even neighbour). They differ only past 2^53 bytes, where a double no
// longer holds every whole number.
enum class KilobyteRounding {
  // The window's cells: the quotient of the total as a double, rounded.
  ThroughDouble,
  // The node summary: the quotient of the whole numbers, exact over the
  // whole 64-bit range.
  Exact,
};
// The kilobytes of `bytes`, rounded the given way. Throws nothing.
std::int64_t kilobytesOf(std::int64_t bytes, KilobyteRounding rounding);

}  // namespace talmor
