// BinkdLine: the frame of one line of binkd's text log,
//
//   M DD Mon HH:MM:SS [ID] TEXT
//
// M the level mark ('!' fatal, '?' error, '+' session and transfer lines,
// '-' details, ' ' the rest), the day and month without a year, the local
// time, the process or thread ID in brackets, then the message. The parts
// are views into the line given; nothing is copied or allocated.
#pragma once

#include <cstdint>
#include <string_view>

namespace talmor {

struct BinkdLine {
  char level = ' ';
  int day = 0;             // 1-31
  int month = 0;           // 1-12
  int secondOfDay = 0;     // 0-86399
  std::string_view time;   // "HH:MM:SS"
  std::string_view id;     // between the brackets, not empty
  std::uint64_t idKey = 0; // the ID as a number when it is all digits, else a hash of it
  std::string_view text;   // the message, after "] "

  // Fills `line` from `text` when it has the frame; returns false (and
  // leaves `line` in an unspecified state) when it has not. Never throws.
  static bool parse(std::string_view text, BinkdLine& line);
  // The month and day of a line that has the frame, as parse() would give
  // them, without the rest of its work; false (both left alone) when it
  // has not. Never throws.
  static bool dateOf(std::string_view text, int& month, int& day);
  // The month number 1-12 of an English abbreviation ("Jan"), 0 for none.
  static int monthOf(std::string_view name);
  // The abbreviation of month 1-12.
  static std::string_view monthName(int month);
};

}  // namespace talmor
