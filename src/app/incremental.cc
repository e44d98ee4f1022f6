#include "app/incremental.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

ReadingRecords readingRecordsOf(Run& run) {
  return ReadingRecords{run.screen,           run.reader,      run.view.liveLines(),
                        run.state.logClock,   run.state.stats, run.state.identity,
                        run.state.connectText, run.options, run.nodes};
}

namespace {

// Closes a descriptor when it goes out of scope, unless taken.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int take() {
    const int taken = fd;
    fd = -1;
    return taken;
  }
};

// Whether two host paths are one name, or name one file: the same file, or
// (for a file not made yet) the same name in the same directory however
// the directory is spelt ("dir/./X", "dir/sub/../X").
bool namesTheSameFile(const std::string& a, const std::string& b) {
  if (a == b || sameFile(a, b)) return true;
  return nameOf(a) == nameOf(b) && sameFile(directoryOf(a), directoryOf(b));
}

std::uint64_t sizeOf(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

Incremental::~Incremental() {
  if (logFd_ >= 0) ::close(logFd_);
}

StateCheck Incremental::settings(const Run& run) const {
  StateCheck check;
  check.version = kVersionText;
  check.logPath = run.paths.inputLogPath;
  check.reportPath = run.paths.reportPath;
  check.bbsDirectory = run.paths.bbsDirectory;
  check.nodeText = run.options.nodeText;
  check.beepFlag = beepFlag_;
  check.pauseFlag = pauseFlag_;
  check.nodeTable = run.nodes != nullptr;
  if (run.options.since || run.options.until) {
    check.period = (run.options.since ? isoDate(*run.options.since) : std::string()) + ".." +
                   (run.options.until ? isoDate(*run.options.until) : std::string());
  }
  return check;
}

bool Incremental::open(Run& run) {
  beepFlag_ = run.options.beepFlag;
  pauseFlag_ = run.options.pauseFlag;
  const std::string reportHost = hostPath(run.paths.reportPath, run.paths.reportPathTyped);
  statePath_ = StateFile::nameFor(reportHost);
  if (statePath_.empty()) return false;  // a report named *.STA: no state
  intentPath_ = ReportIntent::nameFor(statePath_);
  // A report that is a device or a FIFO (/dev/null) gets no state beside it.
  struct stat info;
  if (::stat(reportHost.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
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
  const std::string directory = directoryOf(reportHost);
  const std::string name(nameOf(reportHost));
  if (namesTheSameFile(directory + "/" + OutputLock::lockName(name),
                       hostPath(run.paths.inputLogPath))) {
    return false;
  }
  active_ = true;
  // Runs on the same report wait for each other from here, before the
  // state is looked at, to after the new one is in place.
  // A lock that cannot be had (the report's directory is missing, say)
  // makes this a full run, which fails as a full run does. While it waits,
  // the window is shown and Esc taken as at a read; stopped there, the run
  // has changed nothing.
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
    active_ = false;
    return false;
  }
  // A change of the report that a run killed under way left: undone
  // before anything else.
  ReportIntent::undo(intentPath_, reportHost);

  // The log as it is now: the state may be no larger than one taken at
  // its end could be.
  const std::string logHost = hostPath(run.paths.inputLogPath);
  Descriptor log{::open(logHost.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat logInfo;
  const bool logRegular = log.fd >= 0 && ::fstat(log.fd, &logInfo) == 0 &&
                          S_ISREG(logInfo.st_mode) && logInfo.st_size >= 0;
  std::string bytes;
  StateCheck saved;
  std::string_view reading;
  bool decoded = false;
  try {
    const std::uint64_t most =
        StateFile::maxSizeFor(logRegular ? static_cast<std::uint64_t>(logInfo.st_size) : 0);
    decoded = logRegular && readWholeFile(statePath_, static_cast<std::size_t>(most), bytes) &&
              StateFile::decode(bytes, kVersionText, saved, reading) &&
              StateFile::sameSettings(saved, settings(run)) &&
              bytes.size() <= StateFile::maxSizeFor(saved.logOffset);
  } catch (const std::bad_alloc&) {
    // A state file larger than the memory the run may have is no state.
  }
  // Gone before anything is changed: whatever ends this run, no state
  // of an earlier run is left to be taken for its own.
  removeFile(statePath_);
  if (!decoded) return false;

  if (!StateFile::logFits(log.fd, saved)) return false;
  // This run's fourth line must take the place of the old one exactly,
  // where the header puts it, before the resume point.
  const std::string produced = Driver::producedLine(run);
  const std::string box = Driver::reportHeaderBox();
  if (produced.size() != saved.producedLineLength || saved.producedLineAt != box.size() ||
      saved.reportLength < box.size() + produced.size() + 2) {
    return false;
  }
  std::string intent;
  {
    const Descriptor report{
        ::open(reportHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (report.fd < 0 || !StateFile::reportFits(report.fd, saved)) return false;
    // A report of more names is never changed in place: it is replaced
    // whole, by a full run.
    struct stat names;
    if (::fstat(report.fd, &names) != 0 || names.st_nlink != 1) return false;
    // The header as this version writes it, its fourth line ended.
    std::string header;
    if (!readFileAt(report.fd, 0, box.size(), header) || header != box ||
        !readFileAt(report.fd, box.size() + produced.size(), 2, header) || header != "\r\n") {
      return false;
    }
    if (!ReportIntent::make(report.fd, saved.reportLength, saved.producedLineAt,
                            saved.producedLineLength, intent)) {
      return false;
    }
  }

  run.reader.open(run.paths.inputLogPath, run.openFiles, saved.logOffset);
  // The state was kept inside the part of a period: only its end is left.
  run.reader.limitTo(std::nullopt, run.options.until);
  if (!run.reader.logIsRegular() || !sameFile(run.reader.logDescriptor(), log.fd)) {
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
  if (!ReadingState::restore(in, readingRecordsOf(run), ReadingLimits{saved.logOffset}) ||
      !in.atEnd()) {
    removeFile(intentPath_);
    run.reader.close();
    return false;
  }
  intent_ = std::move(intent);
  reportHost_ = reportHost;
  changing_ = true;
  run.report.extend(run.paths.reportPath, run.openFiles, saved.reportLength,
                    run.paths.reportPathTyped);
  run.report.overwrite(saved.producedLineAt, produced);
  logFd_ = log.take();
  logSizeAtOpen_ = sizeOf(logFd_);
  producedLineAt_ = saved.producedLineAt;
  producedLineLength_ = saved.producedLineLength;
  nextCheckpoint_ = saved.logOffset;
  resumed_ = true;
  return true;
}

void Incremental::reportComplete() {
  if (!changing_) return;
  changing_ = false;
  intent_.clear();
  removeFile(intentPath_);
}

bool Incremental::ending(Run& run, bool keepWhatWasRead) {
  if (!changing_) return false;
  changing_ = false;
  // Written in place: closing it leaves what was written, which the
  // record then takes back.
  run.report.abandon();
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

bool Incremental::keepLog(Run& run) {
  if (!run.reader.logIsRegular()) return false;
  logFd_ = ::fcntl(run.reader.logDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (logFd_ < 0) return false;
  logSizeAtOpen_ = sizeOf(logFd_);
  return true;
}

void Incremental::started(Run& run, std::uint64_t producedLineAt) {
  if (!active_) return;
  if (!keepLog(run)) {
    active_ = false;
    return;
  }
  producedLineAt_ = producedLineAt;
  producedLineLength_ = Driver::producedLine(run).size();
  nextCheckpoint_ = 0;
}

void Incremental::passStart(Run& run) {
  // Before the part of a period begins, the reading is not that of a log
  // holding only the part: no place to start from.
  if (!active_ || run.reader.beforePart()) return;
  // A session of the node table still open is no place to start from (the
  // table keeps only what ended).
  if (run.nodes != nullptr && run.nodes->sessionOpen()) return;
  const std::uint64_t at = run.reader.position();
  lastStart_ = at;
  if (at >= nextCheckpoint_ || run.options.beepFlag != checkpointBeep_ ||
      run.options.pauseFlag != checkpointPause_) {
    checkpoint(run);
  }
}

void Incremental::checkpoint(Run& run) {
  const std::uint64_t at = run.reader.position();
  if (rereading_ && at != nextCheckpoint_) {
    reachedStop_ = false;  // past it: not the reading it was
    throw ReadAgainEnd{};
  }
  reading_.clear();
  RecordWriter out(reading_);
  ReadingState::save(readingRecordsOf(run), out);
  logOffset_ = at;
  reportLength_ = run.report.size();
  haveCheckpoint_ = true;
  checkpointBeep_ = run.options.beepFlag;
  checkpointPause_ = run.options.pauseFlag;
  if (rereading_) {
    reachedStop_ = true;
    throw ReadAgainEnd{};
  }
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

void Incremental::reachedEnd(Run& run) {
  if (!active_ || rereading_ || run.reader.beforePart()) return;
  if (run.nodes != nullptr && run.nodes->sessionOpen()) return;
  // A last line without its line end may still grow, and a CR that was the
  // last byte may get its LF: the resume point stays at the checkpoint
  // before that line. Only a LF ends a line for good.
  const std::uint64_t end = run.reader.position();
  char last = '\n';
  if (end > 0 && ::pread(logFd_, &last, 1, static_cast<off_t>(end - 1)) != 1) return;
  if (last == '\n') {
    checkpoint(run);
    endCheckpoint_ = true;
  }
}

void Incremental::readAgain(Run& run, std::uint64_t target) {
  TextScreen screen;
  BatchConsole console(stdout, stderr);
  auto again = std::make_unique<Run>(screen, console, run.clock);
  again->options = run.options;
  again->paths = run.paths;
  again->reportDate = run.reportDate;
  if (run.nodes != nullptr) again->keepNodeTable();
  RecordReader in(reading_);
  if (!ReadingState::restore(in, readingRecordsOf(*again), ReadingLimits{logOffset_}) ||
      !in.atEnd()) {
    return;
  }
  Incremental& quiet = again->incremental;
  quiet.active_ = true;
  quiet.rereading_ = true;
  quiet.nextCheckpoint_ = target;
  quiet.checkpointBeep_ = again->options.beepFlag;
  quiet.checkpointPause_ = again->options.pauseFlag;
  try {
    // What the report gets is only counted.
    again->report.create("/dev/null", again->openFiles);
    again->reader.open(run.paths.inputLogPath, again->openFiles, logOffset_);
    again->reader.limitTo(std::nullopt, again->options.until);
    if (!sameFile(again->reader.logDescriptor(), logFd_)) return;
    Driver::readOn(*again);
  } catch (const ReadAgainEnd&) {
  } catch (...) {  // anything else: the checkpoint stands
    return;
  }
  if (!quiet.reachedStop_) return;
  reading_ = std::move(quiet.reading_);
  reportLength_ += again->report.size();
  logOffset_ = target;
}

void Incremental::save(Run& run) {
  if (!active_ || !haveCheckpoint_) return;
  if (!endCheckpoint_ && lastStart_ > logOffset_) readAgain(run, lastStart_);
  StateCheck check = settings(run);
  check.producedLineAt = producedLineAt_;
  check.producedLineLength = producedLineLength_;
  if (!StateFile::checkLog(logFd_, logOffset_, check)) return;
  const std::string reportHost = hostPath(run.paths.reportPath, run.paths.reportPathTyped);
  {
    const Descriptor report{
        ::open(reportHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (report.fd < 0 || !StateFile::checkReport(report.fd, reportLength_, check)) return;
  }
  // The state holds lines of the log: no more readable than the log.
  struct stat log;
  const mode_t permissions = ::fstat(logFd_, &log) == 0 ? (log.st_mode & 0666) : 0600;
  const int error =
      replaceWholeFile(statePath_, StateFile::encode(check, reading_), permissions);
  if (error != 0) {
    run.console.notice("Talmor: cannot write " + statePath_ + ": " + std::strerror(error));
  }
}

}  // namespace talmor
