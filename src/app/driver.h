// Driver: start-up, the main loop over the log, the finish steps, and the
// one place where every ending of a run is caught.
#pragma once

#include <cstdint>
#include <string>

namespace talmor {

struct Run;

struct Driver {
  // Runs the whole program on `run` (environment and command tail filled
  // in). Returns the exit status: 0 completed or help, 1 fatal failure,
  // 2 rejected command line or missing FD, 3 aborted, 141 completed but
  // for an output on a pipe whose reader had gone (the JSON document, the
  // help, the version or the final screen on standard output), which ends
  // the run without a message, the other outputs and the state in place. A
  // stop signal is acted on during start-up as at a read. Esc and SIGINT
  // keep the report read so far; SIGTERM and SIGHUP keep the report of the
  // run before (as a failure does), unless the new one is complete. A batch
  // run that a signal stopped hands the console the notice "Talmor: stopped
  // by SIGINT at log line N; the report holds the lines up to there"
  // (SIGTERM, SIGHUP: "...; the previous report PATH was kept", or "...; no
  // report was written to PATH" when there was none; before the report was
  // created, "... before the log was read; no report was written").
  static int execute(Run& run);

  // The report header's five lines. Returns where the fourth begins.
  static std::uint64_t writeReportHeader(Run& run);
  // The header's first three lines, with their line ends: the same in
  // every run of this version.
  static std::string reportHeaderBox();
  // The header's fourth line, " Produced on: ...", for this run's date and
  // the time now.
  static std::string producedLine(Run& run);
  // The number in the log of the reading's current line (the line
  // counter's place in the whole log): the line counter, plus, for a
  // period that begins on a day, the lines of the log before its part
  // (counted in the log, which must be open). Never throws.
  static std::uint64_t logLineNumber(Run& run);
  // DD-Mon-YYYY from the clock's MM-DD-YYYY.
  static std::string reportDate(const std::string& systemDate);
};

}  // namespace talmor
