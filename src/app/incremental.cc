#include "app/incremental.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "nodes/node_table.h"
#include "app/driver.h"
#include "app/reading.h"
#include "app/lock_wait.h"
#include "app/reading_state.h"
#include "app/report_intent.h"
#include "app/run_context.h"
#include "failure/run_end.h"
#include "log/day_date.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/keys.h"
#include "platform/output_lock.h"
#include "platform/path_parts.h"
#include "platform/record_coding.h"
#include "platform/same_file.h"
#include "platform/text_output.h"
#include "platform/whole_file.h"

namespace talmor {

namespace {

// Whether two host paths are one name, or name one file: the same file, or
// (for a file not made yet) the same name in the same directory however
// the directory is spelt ("dir/./X", "dir/sub/../X").
bool namesTheSameFile(const std::string& a, const std::string& b) {
  if (a == b || sameFile(a, b)) return true;
  return nameOf(a) == nameOf(b) && sameFile(directoryOf(a), directoryOf(b));
}

// The watch over a quiet reading again: it stops at the first pass start
// that is a place to start from at or past `target`, or where a pause
// changed the flags, and keeps the state there when that is at `target`.
struct StopAt {
  std::uint64_t target;
  int beepFlag;
  int pauseFlag;
  bool reached = false;
  std::string state;

  bool passStart(Reading& reading) {
    // No place to start from (see Incremental::passStart).
    if (reading.reader.beforePart()) return true;
    if (reading.keepsNodeTable() && reading.nodeTable.sessionOpen()) return true;
    const std::uint64_t at = reading.reader.position();
    if (at < target && reading.beepFlag == beepFlag && reading.pauseFlag == pauseFlag) return true;
    if (at == target) {
      RecordWriter out(state);
      ReadingState::save(reading, out);
      reached = true;
    }
    return false;
  }
  static void reachedEnd(Reading&) {}
};

}  // namespace

StateCheck Incremental::settings(const MailerPaths& paths, const Options& options) const {
  StateCheck check;
  // A state of another kind of log is of another version: no run over
  // one log takes the state of the other for its own.
  check.version = kVersionText;
  if (source_ != nullptr) check.version += " " + source_->logKind();
  check.logPath = paths.inputLogPath;
  check.reportPath = paths.reportPath;
  check.bbsDirectory = paths.bbsDirectory;
  check.nodeText = options.nodeText;
  check.beepFlag = beepFlag_;
  check.pauseFlag = pauseFlag_;
  check.nodeTable = options.nodeSummary || options.json;
  if (options.since || options.until) {
    check.period = (options.since ? isoDate(*options.since) : std::string()) + ".." +
                   (options.until ? isoDate(*options.until) : std::string());
  }
  return check;
}

bool Incremental::open(Run& run) {
  beepFlag_ = run.options.beepFlag;
  pauseFlag_ = run.options.pauseFlag;
  const std::string reportHost = hostPath(run.paths.reportPath, run.paths.reportPathTyped);
  if (!nameStateFiles(run, reportHost)) return false;
  active_ = true;
  if (!waitForOtherRuns(run, reportHost)) {
    active_ = false;
    return false;
  }
  // A change of the report that a run killed under way left: undone
  // before anything else.
  ReportIntent::undo(intentPath_, reportHost);

  // The log as it is now: the state may be no larger than one taken at
  // its end could be.
  ReadOnlyFile log = ReadOnlyFile::open(hostPath(run.paths.inputLogPath));
  std::string bytes;
  StateCheck saved;
  std::string_view reading;
  const bool decoded = readSavedState(run, log, bytes, saved, reading);
  // Gone before anything is changed: whatever ends this run, no state
  // of an earlier run is left to be taken for its own.
  removeFile(statePath_);
  if (!decoded) return false;

  if (!StateFile::logFits(log.descriptor(), saved)) return false;
  // Made once: the line the report's check and its change both take.
  const std::string produced = Driver::producedLine(run);
  std::string intent;
  if (!reportFits(reportHost, saved, produced, intent)) return false;
  if (!resumeReading(run, log, saved, reading, intent)) return false;
  changeReport(run, reportHost, std::move(intent), saved, produced);
  log_ = std::move(log);
  logSizeAtOpen_ = log_.size();
  return true;
}

bool Incremental::nameStateFiles(const Run& run, const std::string& reportHost) {
  statePath_ = StateFile::nameFor(reportHost);
  if (statePath_.empty()) return false;  // a report named *.STA: no state
  intentPath_ = ReportIntent::nameFor(statePath_);
  // A report that is a device or a FIFO (/dev/null) gets no state beside it.
  if (holdsNonRegularFile(reportHost)) return false;
  // Nor does a run whose log, report or JSON output has the state's name
  // (/LOG=TALMOR.STA), the name the new state is written under, or that of
  // the record of a change: the state would take that file's place.
  const auto stateTakes = [this](const std::string& path) {
    for (const std::string& name : {statePath_, intentPath_}) {
      if (namesTheSameFile(name, path) || namesTheSameFile(temporaryNameFor(name), path)) {
        return true;
      }
    }
    return false;
  };
  if (stateTakes(hostPath(run.paths.inputLogPath)) || stateTakes(reportHost)) return false;
  if (run.options.json && run.options.jsonPath != "-" &&
      stateTakes(hostPath(run.options.jsonPath, run.options.jsonPath))) {
    return false;
  }
  // Nor one whose log has the lock file's name: the lock file goes when
  // the lock is let go.
  return !namesTheSameFile(
      directoryOf(reportHost) + "/" + OutputLock::lockName(std::string(nameOf(reportHost))),
      hostPath(run.paths.inputLogPath));
}

bool Incremental::waitForOtherRuns(Run& run, const std::string& reportHost) {
  // Runs on the same report wait for each other from here, before the
  // state is looked at, to after the new one is in place.
  // A lock that cannot be had (the report's directory is missing, say)
  // makes this a full run, which fails as a full run does. While it waits,
  // the window is shown and Esc taken as at a read; stopped there, the run
  // has changed nothing.
  const std::string directory = directoryOf(reportHost);
  const std::string name(nameOf(reportHost));
  try {
    if (!run.outputLock.acquire(directory, name,
                                [&run] { return run.console.pollKey() == kEscape; },
                                run.options.waitSeconds)) {
      endLockWait(run, directory + "/" + OutputLock::lockName(name));
    }
  } catch (const Aborted&) {
    run.view.showAborted();
    throw;
  } catch (const Failure&) {
    return false;
  }
  return true;
}

bool Incremental::readSavedState(const Run& run, const ReadOnlyFile& log, std::string& bytes,
                                 StateCheck& saved, std::string_view& reading) const {
  try {
    // A state may hold what the files read before the log put into it.
    const std::uint64_t before = source_ != nullptr ? source_->bytesBefore() : 0;
    const bool logRegular = log.regular();
    const std::uint64_t most = StateFile::maxSizeFor((logRegular ? log.size() : 0) + before);
    const StateCheck now = settings(run.paths, run.options);
    return logRegular && readWholeFile(statePath_, static_cast<std::size_t>(most), bytes) &&
           StateFile::decode(bytes, now.version, saved, reading) &&
           StateFile::sameSettings(saved, now) &&
           bytes.size() <= StateFile::maxSizeFor(saved.logOffset + before);
  } catch (const std::bad_alloc&) {
    // A state file larger than the memory the run may have is no state.
    return false;
  }
}

bool Incremental::reportFits(const std::string& reportHost, const StateCheck& saved,
                             const std::string& produced, std::string& intent) {
  // This run's fourth line must take the place of the old one exactly,
  // where the header puts it, before the resume point.
  const std::string box = Driver::reportHeaderBox();
  if (produced.size() != saved.producedLineLength || saved.producedLineAt != box.size() ||
      saved.reportLength < box.size() + produced.size() + 2) {
    return false;
  }
  const ReadOnlyFile report = ReadOnlyFile::open(reportHost, false);
  if (!report.isOpen() || !StateFile::reportFits(report.descriptor(), saved)) return false;
  // A report of more names is never changed in place: it is replaced
  // whole, by a full run.
  if (report.names() != 1) return false;
  // The header as this version writes it, its fourth line ended.
  std::string header;
  if (!readFileAt(report.descriptor(), 0, box.size(), header) || header != box ||
      !readFileAt(report.descriptor(), box.size() + produced.size(), 2, header) ||
      header != "\r\n") {
    return false;
  }
  return ReportIntent::make(report.descriptor(), saved.reportLength, saved.producedLineAt,
                            saved.producedLineLength, intent);
}

bool Incremental::resumeReading(Run& run, const ReadOnlyFile& log, const StateCheck& saved,
                                std::string_view reading, const std::string& intent) {
  if (source_ != nullptr) {
    const int opened = source_->openAt(run, saved.logOffset);
    if (opened < 0 || !sameFile(opened, log.descriptor())) {
      source_->close(run);  // replaced in between: read it whole
      return false;
    }
    // Recorded before the report is changed; without the record the run
    // replaces the report whole instead.
    if (replaceWholeFile(intentPath_, intent) != 0) {
      source_->close(run);
      return false;
    }
    if (!source_->restore(run, reading, saved.logOffset)) {
      removeFile(intentPath_);
      source_->close(run);
      return false;
    }
    return true;
  }
  run.reader.open(run.paths.inputLogPath, run.openFiles, saved.logOffset);
  // The state was kept inside the part of a period: only its end is left.
  run.reader.limitTo(std::nullopt, run.options.until);
  if (!run.reader.logIsRegular() || !sameFile(run.reader.logDescriptor(), log.descriptor())) {
    run.reader.close();  // replaced in between: read it whole
    return false;
  }
  // Recorded before the report is changed; without the record the run
  // replaces the report whole instead.
  if (replaceWholeFile(intentPath_, intent) != 0) {
    run.reader.close();
    return false;
  }
  RecordReader in(reading);
  if (!ReadingState::restore(in, run.reading, ReadingLimits{saved.logOffset}) || !in.atEnd()) {
    removeFile(intentPath_);
    run.reader.close();
    return false;
  }
  return true;
}

void Incremental::changeReport(Run& run, const std::string& reportHost, std::string intent,
                               const StateCheck& saved, const std::string& produced) {
  intent_ = std::move(intent);
  reportHost_ = reportHost;
  changing_ = true;
  run.report.extend(run.paths.reportPath, run.openFiles, saved.reportLength,
                    run.paths.reportPathTyped);
  run.report.overwrite(saved.producedLineAt, produced);
  producedLineAt_ = saved.producedLineAt;
  producedLineLength_ = saved.producedLineLength;
  nextCheckpoint_ = saved.logOffset;
  resumed_ = true;
}

void Incremental::reportComplete() {
  if (!changing_) return;
  changing_ = false;
  intent_.clear();
  removeFile(intentPath_);
}

bool Incremental::ending(TextOutput& report, bool keepWhatWasRead) {
  if (!changing_) return false;
  changing_ = false;
  // Written in place: closing it leaves what was written, which the
  // record then takes back.
  report.abandon();
  if (keepWhatWasRead) {
    removeFile(intentPath_);
    return false;
  }
  const ReportIntent::Undo result = ReportIntent::apply(intent_, reportHost_);
  intent_.clear();
  if (result == ReportIntent::Undo::Failed) return false;  // the next run tries again
  removeFile(intentPath_);
  return result == ReportIntent::Undo::Undone;
}

void Incremental::undoLeftChange(const std::string& reportHostPath) {
  const std::string state = StateFile::nameFor(reportHostPath);
  if (state.empty()) return;
  const std::string intent = ReportIntent::nameFor(state);
  if (namesTheSameFile(intent, reportHostPath)) return;
  ReportIntent::undo(intent, reportHostPath);
}

bool Incremental::keepLog(const Reader& reader) {
  if (!reader.logIsRegular()) return false;
  log_ = ReadOnlyFile::duplicate(reader.logDescriptor());
  if (!log_.isOpen()) return false;
  logSizeAtOpen_ = log_.size();
  return true;
}

void Incremental::started(const Reader& reader, std::uint64_t producedLineAt,
                          std::uint64_t producedLineLength) {
  if (!active_) return;
  if (!keepLog(reader)) {
    active_ = false;
    return;
  }
  producedLineAt_ = producedLineAt;
  producedLineLength_ = producedLineLength;
  nextCheckpoint_ = 0;
}

void Incremental::startedOn(Run& run, int logFd, std::uint64_t producedLineAt) {
  if (!active_) return;
  if (logFd >= 0) log_ = ReadOnlyFile::duplicate(logFd);
  if (logFd < 0 || !log_.isOpen()) {
    active_ = false;
    return;
  }
  logSizeAtOpen_ = log_.size();
  producedLineAt_ = producedLineAt;
  producedLineLength_ = Driver::producedLine(run).size();
}

void Incremental::keep(std::string reading, std::uint64_t logOffset, std::uint64_t reportLength) {
  if (!active_) return;
  reading_ = std::move(reading);
  logOffset_ = logOffset;
  reportLength_ = reportLength;
  haveCheckpoint_ = true;
  endCheckpoint_ = true;  // nothing to read again
}

bool Incremental::passStart(Reading& reading) {
  // Before the part of a period begins, the reading is not that of a log
  // holding only the part: no place to start from.
  if (!active_ || reading.reader.beforePart()) return true;
  // A session of the node table still open is no place to start from (the
  // table keeps only what ended).
  if (reading.keepsNodeTable() && reading.nodeTable.sessionOpen()) return true;
  const std::uint64_t at = reading.reader.position();
  lastStart_ = at;
  if (at >= nextCheckpoint_ || reading.beepFlag != checkpointBeep_ ||
      reading.pauseFlag != checkpointPause_) {
    checkpoint(reading);
  }
  return true;
}

void Incremental::checkpoint(Reading& reading) {
  reading_.clear();
  RecordWriter out(reading_);
  ReadingState::save(reading, out);
  logOffset_ = reading.reader.position();
  reportLength_ = reading.report.size();
  haveCheckpoint_ = true;
  checkpointBeep_ = reading.beepFlag;
  checkpointPause_ = reading.pauseFlag;
  // Far from the end as it was at the start, a checkpoint now and then;
  // near it (and past it, for a log that grew), often. Never closer than
  // the state is long: copying a large state (a node table of many
  // addresses) costs about what reading as many bytes of the log again
  // does, so checkpoints cost no more than the reading.
  const std::uint64_t nearFrom = logSizeAtOpen_ > kNear ? logSizeAtOpen_ - kNear : 0;
  const std::uint64_t stateSize = reading_.size();
  const std::uint64_t farStep = std::max(kFarStep, stateSize);
  if (logOffset_ + farStep <= nearFrom) {
    nextCheckpoint_ = logOffset_ + farStep;
  } else if (logOffset_ < nearFrom) {
    nextCheckpoint_ = nearFrom;
  } else {
    nextCheckpoint_ = logOffset_ + std::max(kNearStep, stateSize);
  }
}

void Incremental::reachedEnd(Reading& reading) {
  if (!active_ || reading.reader.beforePart()) return;
  if (reading.keepsNodeTable() && reading.nodeTable.sessionOpen()) return;
  // A last line without its line end may still grow, and a CR that was the
  // last byte may get its LF: the resume point stays at the checkpoint
  // before that line. Only a LF ends a line for good.
  const std::uint64_t end = reading.reader.position();
  char last = '\n';
  if (end > 0 && !log_.byteAt(end - 1, last)) return;
  if (last == '\n') {
    checkpoint(reading);
    endCheckpoint_ = true;
  }
}

void Incremental::readAgain(const std::string& logPath, std::optional<DayNumber> until,
                            bool nodeTable, std::uint64_t target) {
  TextScreen screen;
  BatchConsole console(stdout, stderr);
  OpenFiles openFiles;
  TextOutput report;
  int pauseFlag = 1;
  int beepFlag = 1;
  auto quiet = std::make_unique<Reading>(screen, console, report, pauseFlag, beepFlag);
  if (nodeTable) quiet->keepNodeTable();
  RecordReader in(reading_);
  if (!ReadingState::restore(in, *quiet, ReadingLimits{logOffset_}) || !in.atEnd()) return;
  StopAt stop{.target = target, .beepFlag = beepFlag, .pauseFlag = pauseFlag, .reached = false, .state = {}};
  try {
    // What the report gets is only counted.
    report.create("/dev/null", openFiles);
    quiet->reader.open(logPath, openFiles, logOffset_);
    quiet->reader.limitTo(std::nullopt, until);
    if (!sameFile(quiet->reader.logDescriptor(), log_.descriptor())) return;
    readPasses(*quiet, stop);
  } catch (...) {  // any ending of the reading: the checkpoint stands
    return;
  }
  if (!stop.reached) return;
  reading_ = std::move(stop.state);
  reportLength_ += report.size();
  logOffset_ = target;
}

void Incremental::save(const MailerPaths& paths, const Options& options, Console& console) {
  if (!active_ || !haveCheckpoint_) return;
  StateCheck check = settings(paths, options);
  if (!endCheckpoint_ && lastStart_ > logOffset_) {
    readAgain(paths.inputLogPath, options.until, check.nodeTable, lastStart_);
  }
  check.producedLineAt = producedLineAt_;
  check.producedLineLength = producedLineLength_;
  if (!StateFile::checkLog(log_.descriptor(), logOffset_, check)) return;
  const std::string reportHost = hostPath(paths.reportPath, paths.reportPathTyped);
  {
    const ReadOnlyFile report = ReadOnlyFile::open(reportHost, false);
    if (!report.isOpen() || !StateFile::checkReport(report.descriptor(), reportLength_, check)) {
      return;
    }
  }
  // The state holds lines of the log: no more readable than the log.
  const int error = replaceWholeFile(statePath_, StateFile::encode(check, reading_),
                                     log_.permissions(0600));
  if (error != 0) {
    console.notice("Talmor: cannot write " + statePath_ + ": " + std::strerror(error));
  }
}

}  // namespace talmor
