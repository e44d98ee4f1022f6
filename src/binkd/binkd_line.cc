#include "binkd/binkd_line.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/hash64.h"

namespace talmor {
namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// The month number of three letters at p, 0 for none: the letters as one
// number, looked up among the twelve without a loop of comparisons.
inline int monthAt(const char* p) {
  const auto key = [](char a, char b, char c) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<unsigned char>(c);
  };
  const std::uint32_t k = key(p[0], p[1], p[2]);
  switch (p[0]) {
    case 'J':
      if (k == key('J', 'a', 'n')) return 1;
      if (k == key('J', 'u', 'n')) return 6;
      if (k == key('J', 'u', 'l')) return 7;
      return 0;
    case 'F': return k == key('F', 'e', 'b') ? 2 : 0;
    case 'M':
      if (k == key('M', 'a', 'r')) return 3;
      if (k == key('M', 'a', 'y')) return 5;
      return 0;
    case 'A':
      if (k == key('A', 'p', 'r')) return 4;
      if (k == key('A', 'u', 'g')) return 8;
      return 0;
    case 'S': return k == key('S', 'e', 'p') ? 9 : 0;
    case 'O': return k == key('O', 'c', 't') ? 10 : 0;
    case 'N': return k == key('N', 'o', 'v') ? 11 : 0;
    case 'D': return k == key('D', 'e', 'c') ? 12 : 0;
    default: return 0;
  }
}

// Eight bytes at p as one word, byte i in bits 8i to 8i+7.
inline std::uint64_t wordAt(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The word of eight bytes, byte i in bits 8i to 8i+7.
constexpr std::uint64_t bytesOf(const char (&bytes)[9]) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[i]);
  return word;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The checks of the frame up to the ID's closing bracket: the day and
// month, the time's parts, the offset of the bracket. False when the
// text has no frame.
struct Frame {
  int day, month, hour, minute, second;
  std::size_t close;
};

// Bytes 1-8 (" DD Mon ") and 9-16 ("HH:MM:SS") are checked a word at a
// time: each against its expected byte, a digit's difference from '0'
// at most 9 and every other difference 0. A difference of more than 9
// (or 0) sets the byte's high bit once 0x76 (or 0x7F) is added; one that
// has it already is kept by the or.
bool readFrame(std::string_view text, Frame& frame) {
  // "M DD Mon HH:MM:SS [" is 19 characters; an ID and "]" follow.
  if (text.size() < 21) return false;
  const char* p = text.data();
  // " DD Mon ": the month's three letters left out here.
  constexpr std::uint64_t kDayKeep = 0xFF000000FFFFFFFFu;
  const std::uint64_t day = (wordAt(p + 1) ^ bytesOf(" 00 \0\0\0 ")) & kDayKeep;
  if (((day + bytesOf("\x7F\x76\x76\x7F\0\0\0\x7F")) | day) & kHighBits & kDayKeep) return false;
  const std::uint64_t time = wordAt(p + 9) ^ bytesOf("00:00:00");
  if (((time + bytesOf("\x76\x76\x7F\x76\x76\x7F\x76\x76")) | time) & kHighBits) return false;
  if (p[17] != ' ' || p[18] != '[') return false;
  // The differences from '0' are the digits' values.
  const auto value = [](std::uint64_t word, int i) {
    return static_cast<int>((word >> (8 * i)) & 0xFF);
  };
  frame.month = monthAt(p + 5);
  frame.day = value(day, 1) * 10 + value(day, 2);
  frame.hour = value(time, 0) * 10 + value(time, 1);
  frame.minute = value(time, 3) * 10 + value(time, 4);
  frame.second = value(time, 6) * 10 + value(time, 7);
  if (frame.month == 0 || frame.day < 1 || frame.day > 31 || frame.hour > 23 ||
      frame.minute > 59 || frame.second > 60) {
    return false;
  }
  // An ID is a few characters: its bracket is looked for here over the
  // first of them, and only past those by the library's search (a call
  // that costs more than the look at a short ID).
  const char* end = p + text.size();
  const char* close = p + 19;
  const char* near = end - close > 16 ? close + 16 : end;
  while (close < near && *close != ']') ++close;
  if (close == near) {
    if (near == end) return false;
    close = static_cast<const char*>(std::memchr(near, ']', static_cast<std::size_t>(end - near)));
    if (close == nullptr) return false;
  }
  if (close == p + 19) return false;
  frame.close = static_cast<std::size_t>(close - p);
  return true;
}

}  // namespace

int BinkdLine::monthOf(std::string_view name) { return name.size() == 3 ? monthAt(name.data()) : 0; }

std::string_view BinkdLine::monthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view("???");
}

bool BinkdLine::dateOf(std::string_view text, int& month, int& day) {
  Frame frame;
  if (!readFrame(text, frame)) return false;
  month = frame.month;
  day = frame.day;
  return true;
}

bool BinkdLine::parse(std::string_view text, BinkdLine& line) {
  Frame frame;
  if (!readFrame(text, frame)) return false;
  const int day = frame.day, month = frame.month, hour = frame.hour, minute = frame.minute,
            second = frame.second;
  const std::size_t close = frame.close;
  line.level = text[0];
  line.day = day;
  line.month = month;
  line.secondOfDay = hour * 3600 + minute * 60 + (second > 59 ? 59 : second);
  line.time = text.substr(9, 8);
  line.id = text.substr(19, close - 19);
  std::uint64_t key = 0;
  bool numeric = line.id.size() <= 19;
  for (const char c : line.id) {
    if (!digit(c)) {
      numeric = false;
      break;
    }
    key = key * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // A hash that is no small number, so that it cannot meet a numeric ID.
  line.idKey = numeric ? key : (hash64(line.id) | (std::uint64_t{1} << 63));
  std::size_t start = close + 1;
  if (start < text.size() && text[start] == ' ') ++start;
  line.text = text.substr(start);
  return true;
}

}  // namespace talmor
