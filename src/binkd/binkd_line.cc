#include "binkd/binkd_line.h"

#include "platform/hash64.h"

namespace talmor {
namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool digit(char c) { return c >= '0' && c <= '9'; }

int twoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

int BinkdLine::monthOf(std::string_view name) {
  for (int i = 0; i < 12; ++i) {
    if (kMonths[i] == name) return i + 1;
  }
  return 0;
}

std::string_view BinkdLine::monthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view("???");
}

bool BinkdLine::parse(std::string_view text, BinkdLine& line) {
  // "M DD Mon HH:MM:SS [" is 19 characters; an ID and "]" follow.
  if (text.size() < 21) return false;
  if (text[1] != ' ' || text[4] != ' ' || text[8] != ' ' || text[17] != ' ' || text[18] != '[') {
    return false;
  }
  if (!digit(text[2]) || !digit(text[3])) return false;
  for (std::size_t at : {9u, 12u, 15u}) {
    if (!digit(text[at]) || !digit(text[at + 1])) return false;
  }
  if (text[11] != ':' || text[14] != ':') return false;
  const int month = monthOf(text.substr(5, 3));
  const int day = twoDigits(text, 2);
  const int hour = twoDigits(text, 9);
  const int minute = twoDigits(text, 12);
  const int second = twoDigits(text, 15);
  if (month == 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  const std::size_t close = text.find(']', 19);
  if (close == std::string_view::npos || close == 19) return false;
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
