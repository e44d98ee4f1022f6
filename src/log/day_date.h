// DayDate: calendar dates as whole day numbers, read from the two places
// the program meets them: a date typed as YYYY-MM-DD, and the date of a
// day line as the mailer writes it ("----------  Mon 01 Jan 96, FD ...").
//
// A day number counts days from 1970-01-01 in the Gregorian calendar
// (negative before it), so that dates compare as numbers. Nothing here
// throws or allocates but isoDate().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talmor {

using DayNumber = std::int32_t;

// The day number of a calendar date; nullopt when there is no such date
// (month outside 1-12, day outside the month, year outside 1-9999).
std::optional<DayNumber> dayNumberOf(int year, int month, int day);

// A date written YYYY-MM-DD: four digits, "-", two, "-", two, nothing
// else, and a date that exists. nullopt otherwise.
std::optional<DayNumber> readIsoDate(std::string_view text);
// The day as YYYY-MM-DD.
std::string isoDate(DayNumber day);

// Only the first so many characters of a line are looked at for its date
// (a day line is short; a damaged one is not read on for megabytes).
inline constexpr std::size_t kDayLineHead = 4096;

// Whether the line is a day line: word 1 is "----------" (the line begins
// with those ten characters, followed by a blank or nothing).
bool isDayLine(std::string_view line);
// The date of a day line: words 2 to 5 (split at blanks, runs of blanks
// counting as one) are a weekday ("Sun" to "Sat"), a day of one or two
// digits, a month ("Jan" to "Dec") and a year of two digits (1980-2079)
// or four, which may be followed by a ",". nullopt for a line that is no
// day line or whose date cannot be read (the weekday is not compared with
// the date). Reads no further than kDayLineHead characters.
std::optional<DayNumber> dayLineDate(std::string_view line);

}  // namespace talmor
