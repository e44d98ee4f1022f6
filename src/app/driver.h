// Driver: start-up, the main loop over the log, the finish steps, and the
// one place where every ending of a run is caught.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "failure/run_end.h"

namespace talmor {

struct Run;
class TextOutput;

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

  // The start of every run, up to its files: the screen cleared and the
  // user's colours kept, the defaults (`defaultLog` the log's name), the
  // command tail read (the long options, then the DOS-style ones; help or
  // a refused option end the run with ProgramEnd), the options that the
  // kind of log does not take refused, the waiting limit, the user the
  // run is taken on as, and the period.
  static void readCommandLine(Run& run, std::string_view defaultLog, bool binkdLog);
  // The report created, for a log open at descriptor `logFd` (which is
  // never taken for the report's lock file); the report's lock taken when
  // the run does not hold it yet (waiting with the window shown, Esc taken
  // as at a read) and a change of the report that a killed incremental
  // run left undone; the header written. Returns where its fourth line
  // begins. Throws as creating and writing the report do, Aborted when the
  // waiting is stopped (nothing written), and ends the run as LockWait
  // does when the lock is not had in time.
  static std::uint64_t openReport(Run& run, int logFd);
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
  // Whether the stop signal that came is one from outside the run
  // (SIGTERM: a shutdown, systemctl stop; SIGHUP: a closed session) rather
  // than the user's own (Esc, Ctrl-C): such a run keeps the report of the
  // run before, as a failed one does.
  static bool stoppedFromOutside();
  // The report a run stopped by a signal leaves (either log): stopped from
  // outside, the report of the run before stays, as after a failure,
  // unless this one is complete (one changed in place by an incremental
  // run is put back as it was); the user's own stop keeps the report read
  // so far. Sets run.reportRestored. Never throws.
  static void settleStoppedReport(Run& run);
  // Runs `body` (a run's reading and finish, either log) with the standard
  // library's failures as the run's own: out of memory or a string too
  // long (Failure{kCodeOutOfMemory}), a subscript out of range
  // (Failure{kCodeSubscript}). Throws what `body` throws otherwise.
  template <class Body>
  static void withLibraryFailures(Body&& body) {
    try {
      body();
    } catch (const std::bad_alloc&) {
      throw Failure{kCodeOutOfMemory};
    } catch (const std::out_of_range&) {
      throw Failure{kCodeSubscript};
    } catch (const std::length_error&) {
      throw Failure{kCodeOutOfMemory};
    }
  }
  // The notice a batch run stopped by a signal leaves on standard error
  // (see execute): where it stopped (the log's line `logLine`; the line
  // counter `lineCounter` for a report put back as it was,
  // `reportRestored`) and which report is in place.
  static std::string stopLine(const TextOutput& report, bool reportRestored,
                              std::int64_t lineCounter, bool reportWritten, std::uint64_t logLine);
  // The host path `host` as the file system names it from where the run
  // began (a relative one taken from the PWD of the run's environment), as
  // the JSON document gives the log and the report; nothing for a relative
  // path when the current directory is gone (see absolutePath).
  static std::optional<std::string> pathAsNamed(const Run& run, const std::string& host);
  // DD-Mon-YYYY from the clock's MM-DD-YYYY.
  static std::string reportDate(const std::string& systemDate);
};

}  // namespace talmor
