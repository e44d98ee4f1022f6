// Incremental: what a run with --incremental adds to a full run. It saves
// the state of the reading at a resume point in a state file beside the
// report when the run completes, and the next such run goes on from there
// instead of from the first line, with the outputs a full run would give.
//
// The resume point is the start of the last pass of the main loop that
// began with no line handed back: the log's end when the loop ends there
// at its own end-of-log test (and the last line has its LF), otherwise the
// start of the pass that was under way (a call, a foreign section or a
// toss the log ended in is read again next time) or, after a last line
// without its LF, of the pass that read it. The state is not copied at
// every pass: it is kept at checkpoints, pass starts every 16 MiB and every
// 32 KiB in the last MiB of the log as it was at the start (and after it),
// and when the resume point is not a checkpoint, the stretch from the last
// checkpoint to it is read again quietly when the run has completed.
//
// A state is used only when its format and the program version, the
// resolved paths, node, flags and period, the log (at least as long as the resume
// point, the same first bytes and bytes before the resume point) and the
// report (as the run left it) all still fit, and every value in it lies
// within what the log and the report allow (see StateFile, ReadingState);
// otherwise the run is a full run. The old state file is removed before
// the report is changed, the new one put in place only once the report and
// the screens are written, so an ending of any other kind leaves no state
// and the next run is full.
//
// Before the report is changed in place, what undoes the change is
// recorded beside the state (see report_intent.h). A run that ends before
// the report is complete undoes the change at once (but for the user's own
// stop, which keeps what was read); one that was killed is undone by the
// next run on the report as soon as it holds the report's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/line_steps.h"
#include "app/state_file.h"
#include "log/day_date.h"
#include "platform/read_only_file.h"

namespace talmor {

class Console;
class TextOutput;
struct MailerPaths;
struct Options;
struct Reading;
struct Run;

class Incremental {
 public:
  // A reading of another kind of log than the one the Run's reader reads
  // (binkd's), which keeps its state in the same state file: it opens its
  // log at the resume point and restores its own records, in place of the
  // reader and ReadingState, and gives its state (see keep()).
  class Source {
   public:
    virtual ~Source() = default;
    // The kind of log and what else a state of it must have been saved
    // with (the settings and files that give its lines their years); it
    // follows the program version in the state's version text. Not empty.
    virtual std::string logKind() const = 0;
    // The bytes read before the log (rotated files), which a state may
    // hold figures and texts of beside those of the log.
    virtual std::uint64_t bytesBefore() const = 0;
    // Opens the log for reading from `offset`, a resume point saved
    // before, and returns its descriptor (-1 when that cannot be done).
    // Throws Failure as opening the log does.
    virtual int openAt(Run& run, std::uint64_t offset) = 0;
    // Closes what openAt() opened.
    virtual void close(Run& run) = 0;
    // Restores the records from `reading`, a state saved at `offset`;
    // false (the records as they were) when it is not a state that a
    // reading up to there can have left.
    virtual bool restore(Run& run, std::string_view reading, std::uint64_t offset) = 0;
  };

  Incremental() = default;
  Incremental(const Incremental&) = delete;
  Incremental& operator=(const Incremental&) = delete;

  // Start-up, in place of opening the log and creating the report, once
  // the paths are known (it looks at the paths, the options, the lock,
  // the console, the window and the reading: most of the run). Reads and removes the state file. When the state
  // fits, the log is open at the resume point, the report cut there with
  // its fourth line rewritten for this run, the records restored and the
  // header left as it is: returns true. Otherwise nothing is open and the
  // caller goes on as a full run (and calls started()). Throws Failure
  // as opening the log and the report do.
  bool open(Run& run);
  // The report holds the whole run, and the run's other outputs are in
  // place with it: the record of its change is let go.
  void reportComplete();
  // The run ends before its report is complete (a failure, a stop): a
  // report being changed in place is closed and, unless keepWhatWasRead
  // (the user's own stop), the change undone. Returns true when the report
  // is the one from before the run again.
  bool ending(TextOutput& report, bool keepWhatWasRead);
  // Undoes a change of the report at `reportHostPath` that a killed run
  // left (the record beside its state); for a run that holds the report's
  // lock.
  static void undoLeftChange(const std::string& reportHostPath);
  // A full run's log is open in `reader` and its header written, the
  // fourth line starting at `producedLineAt`, `producedLineLength` bytes
  // long without its line end.
  void started(const Reader& reader, std::uint64_t producedLineAt,
               std::uint64_t producedLineLength);
  // The watch over the main loop's passes (see readPasses): a pass starts
  // with no line handed back and the log not at its end (always goes on),
  // and the loop ends at its own end-of-log test with no line pending.
  bool passStart(Reading& reading);
  void reachedEnd(Reading& reading);
  // The run reads its log through `source` (which must outlive it), from
  // before open() on.
  void readThrough(Source* source) { source_ = source; }
  // For a run through a Source whose log is open (descriptor `logFd`, -1
  // for none that is a regular file): started() in its place.
  void startedOn(Run& run, int logFd, std::uint64_t producedLineAt);
  // Whether the run keeps a state (a regular log, a report with room for
  // the state beside it).
  bool keeping() const { return active_; }
  // For a run through a Source: the state at the resume point `logOffset`
  // of its log, where the report was `reportLength` bytes long. The last
  // one given before save() is saved.
  void keep(std::string reading, std::uint64_t logOffset, std::uint64_t reportLength);
  // The run has completed, its report and screens are in place: writes the
  // new state file for the run's paths and options (a failure to is told
  // as a notice on `console`; the run stays completed).
  void save(const MailerPaths& paths, const Options& options, Console& console);

  // Whether this run went on from a saved state.
  bool resumed() const { return resumed_; }

  // The span between checkpoints far from the log's end and near it, and
  // what counts as near.
  static constexpr std::uint64_t kFarStep = std::uint64_t{16} << 20;
  static constexpr std::uint64_t kNearStep = std::uint64_t{32} << 10;
  static constexpr std::uint64_t kNear = std::uint64_t{1} << 20;

 private:
  // The steps of open(), in their order.
  // Names the state file and the record of a change beside the report at
  // `reportHost`; false when the run keeps no state there (a report named
  // as a state, or that is no regular file; a log, report or JSON document
  // at the state's names or the log at the lock file's).
  bool nameStateFiles(const Run& run, const std::string& reportHost);
  // Takes the report's lock, waiting as a full run does at the report
  // (ends the run as LockWait does when not had in time; throws Aborted
  // when stopped meanwhile). False when the lock file cannot be made.
  bool waitForOtherRuns(Run& run, const std::string& reportHost);
  // Reads the state file into `bytes` and decodes it (`saved`, with
  // `reading` its reading's part, a view into `bytes`); false when it is
  // missing, too long for the log `log` as it is now, of another format
  // or version, or of other settings. Never throws.
  bool readSavedState(const Run& run, const ReadOnlyFile& log, std::string& bytes,
                      StateCheck& saved, std::string_view& reading) const;
  // Whether the report at `reportHost` is the one the state was saved
  // with, with the header this version writes and room for this run's
  // fourth line `produced` in place of the old one; then `intent` is the
  // record that undoes the change. Throws only std::bad_alloc.
  static bool reportFits(const std::string& reportHost, const StateCheck& saved,
                         const std::string& produced, std::string& intent);
  // Opens the log (still the file `log`) at the resume point, records
  // `intent` beside the state and restores the reading from `reading`;
  // false, with nothing left open or recorded, when any of it cannot be
  // done. Throws Failure as opening the log does.
  bool resumeReading(Run& run, const ReadOnlyFile& log, const StateCheck& saved,
                     std::string_view reading, const std::string& intent);
  // Opens the report to go on from the state's end with `produced` as its
  // fourth line; the change is recorded by `intent`. Throws Failure as
  // TextOutput::extend does.
  void changeReport(Run& run, const std::string& reportHost, std::string intent,
                    const StateCheck& saved, const std::string& produced);

  void checkpoint(Reading& reading);
  // Reads the log at `logPath` again, quietly (a reading of its own, with
  // no report, a screen and a console of its own), from the last
  // checkpoint to the pass start at `target`, limited to `until` as the
  // run is, with a node table when `nodeTable`, and makes the state there
  // the checkpoint. Leaves the checkpoint as it was when that cannot be
  // done.
  void readAgain(const std::string& logPath, std::optional<DayNumber> until, bool nodeTable,
                 std::uint64_t target);
  // The settings part of a check for a run of these paths and options.
  StateCheck settings(const MailerPaths& paths, const Options& options) const;
  // Takes a descriptor of its own of the log open in `reader` for the
  // hashes at the end; false for a log that is no regular file.
  bool keepLog(const Reader& reader);

  Source* source_ = nullptr;
  bool active_ = false;
  bool resumed_ = false;
  std::string statePath_;  // host path; empty: no state for this report
  std::string intentPath_;  // the record of a change of the report
  std::string reportHost_;
  // While the report is changed in place: the record that undoes it.
  bool changing_ = false;
  std::string intent_;
  int beepFlag_ = 1;       // as the command line set them
  int pauseFlag_ = 1;
  ReadOnlyFile log_;       // the log, for the hashes when saving
  std::uint64_t logSizeAtOpen_ = 0;
  std::uint64_t producedLineAt_ = 0;
  std::uint64_t producedLineLength_ = 0;
  std::uint64_t nextCheckpoint_ = 0;
  // The last pass start with no line handed back: the resume point.
  std::uint64_t lastStart_ = 0;
  bool endCheckpoint_ = false;  // the checkpoint is at the log's end
  // The beep and pause flags at the last checkpoint: a pause that changed
  // them makes the next pass start a checkpoint, so that reading again
  // from a checkpoint never meets a key that changed them.
  int checkpointBeep_ = -1;
  int checkpointPause_ = -1;
  // The last checkpoint: the reading state and where it was taken.
  bool haveCheckpoint_ = false;
  std::string reading_;
  std::uint64_t logOffset_ = 0;
  std::uint64_t reportLength_ = 0;
};

}  // namespace talmor
