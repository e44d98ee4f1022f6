// LongOptions: the one table of the options written "--NAME" (and "-H"),
// which feeds their taking out of the command tail, the refusal of a long
// option that is not in it with the nearest one as a hint, and the lines
// of the help that list them.
//
// A row is one of three kinds:
//   InPlace  acted on where it stands among the DOS-style tokens (the help,
//            the version): CommandLine::read looks for it; `flag` and
//            `value` are null.
//   Switch   a token that is exactly `name`: `flag` is set.
//   Value    a token that begins with `name` (which ends in "="): `flag` is
//            set and `value` gets what follows, spelt as typed.
// A new option is one row here (and its field in Options).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace talmor {

struct LongOption {
  enum class Kind { InPlace, Switch, Value };
  Kind kind;
  std::string_view name;      // upper case, as in the upper-cased tail
  std::string_view alias;     // a second name ("-H"), or empty
  std::string_view argument;  // the value's placeholder in the help ("PATH")
  std::string_view text;      // what it does, for the help (one line)
  bool Options::*flag;
  std::string Options::*value;
};

inline constexpr LongOption kLongOptions[] = {
    {LongOption::Kind::InPlace, "--HELP", "-H", "",
     "this help, then the long options", nullptr, nullptr},
    {LongOption::Kind::InPlace, "--VERSION", "", "",
     "the program's name and version", nullptr, nullptr},
    {LongOption::Kind::Switch, "--NODES", "", "",
     "the node summary (.NOD) beside the report", &Options::nodeSummary, nullptr},
    {LongOption::Kind::Value, "--JSON=", "", "PATH",
     "the statistics as JSON into PATH; - for standard output",
     &Options::json, &Options::jsonPath},
    {LongOption::Kind::Switch, "--INCREMENTAL", "", "",
     "read only what the log gained since the last such run",
     &Options::incremental, nullptr},
    {LongOption::Kind::Switch, "--BINKD", "", "",
     "read binkd's log (/var/log/binkd/binkd unless /LOG=)",
     &Options::binkd, nullptr},
    {LongOption::Kind::Switch, "--ROTATED", "", "",
     "with --binkd: the log's rotated files first, oldest first",
     &Options::rotated, nullptr},
    {LongOption::Kind::Value, "--YEAR=", "", "YYYY",
     "with --binkd: the year of the log's last line",
     &Options::yearGiven, &Options::yearText},
    {LongOption::Kind::Value, "--USER=", "", "NAME",
     "run as the user NAME, taken on before any file is opened",
     &Options::userGiven, &Options::user},
    {LongOption::Kind::Value, "--WAIT=", "", "SECONDS",
     "wait at most SECONDS for another run (600; 0: once)",
     &Options::waitGiven, &Options::waitText},
    {LongOption::Kind::Value, "--SINCE=", "", "YYYY-MM-DD",
     "read from the first day line of that day on (binkd: line)",
     &Options::sinceGiven, &Options::sinceText},
    {LongOption::Kind::Value, "--UNTIL=", "", "YYYY-MM-DD",
     "read up to the first day line past that day (binkd: line)",
     &Options::untilGiven, &Options::untilText},
    {LongOption::Kind::Value, "--THREADS=", "", "N",
     "a batch run reads with at most N threads (the processors)",
     &Options::threadsGiven, &Options::threadsText},
    {LongOption::Kind::Value, "--CHUNK-SIZE=", "", "BYTES",
     "the bytes of log each thread takes at a time",
     &Options::chunkSizeGiven, &Options::chunkSizeText},
};

struct LongOptions {
  // The table (kLongOptions).
  static std::span<const LongOption> table();

  // Takes every Switch and Value option of the table out of `tail` (upper
  // case) and `typed` (the tail as typed, same length, or null) as
  // CommandLine::takeOption and takeValueOption do, and sets its fields in
  // `options`. InPlace options and every other token stay. Never throws
  // but for memory.
  static void take(std::string& tail, std::string* typed, Options& options);

  // Whether a token of the tail that is left after take() is one the table
  // refuses: it begins with "--" and is no InPlace option, or it begins
  // with a single "-" and spells a long option of the table with one dash
  // ("-NODES", "-JSON=X"; also "-JSON" for "--JSON="). "-H" is the help.
  static bool refused(std::string_view token);

  // The nearest long option to `token` (upper case) as the help spells it
  // ("--incremental", "--json=PATH", "-h"), or empty when none lies within
  // an edit distance of 2. The token is compared up to and including its
  // first "="; a token with a single dash is compared as if it had two.
  static std::string nearest(std::string_view token);

  // The one line that refuses `typed` (the token as typed): names it and,
  // where one is close, the nearest long option.
  static std::string refusalLine(std::string_view typed, std::string_view token);

  // The help's lines for the long options, one per option, and the
  // pointer to the manual page; none longer than 79 characters.
  static std::vector<std::string> helpLines();
};

// The edit distance (insertions, deletions, substitutions) between a and
// b, counted no further than `limit`: any distance above it is limit + 1.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit);

}  // namespace talmor
