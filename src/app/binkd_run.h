// BinkdRun: a run over binkd's log (--binkd), beside the run over the
// FrontDoor log: the same command line, report header, outputs, lock and
// endings, with binkd's reader, analysis, report and screen.
//
// The log is the file /LOG= names, or /var/log/binkd/binkd; the outputs
// go beside it unless /OUT= and /BBS= say otherwise (FD is not needed).
// --year=YYYY gives the year of the log's last line instead of the one
// its modification time gives. --since= and --until= read only the lines
// dated within the period (by the years inferred for their file).
// --incremental keeps the state of the reading at the log's end (before a
// last line without its LF) in the state file, with the sessions still
// open, and goes on from there when the state fits the log, its years and
// its rotated files (see Incremental and BinkdState).
#pragma once

#include <string>
#include <string_view>

namespace talmor {

struct Run;

struct BinkdRun {
  // Runs the program for a binkd log; the command tail has lost --BINKD.
  // Returns the exit status as Driver::execute does.
  static int execute(Run& run);
  // Whether the file at `hostPath` begins with lines in binkd's frame
  // (a look at its first lines only). Never throws.
  static bool looksLikeBinkd(const std::string& hostPath);
  // The line a run over another log leaves on standard error when the log
  // looks like binkd's.
  static constexpr const char* kHint = "Talmor: this looks like a binkd log: try --binkd";
  // The line on standard error for a log of which no line was understood
  // as `kind` ("a binkd log"). Throws std::bad_alloc only.
  static std::string notUnderstoodLine(const std::string& log, std::string_view kind);
};

}  // namespace talmor
