#include "app/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/session_lines.h"
#include "app/binkd_run.h"
#include "app/chunked_reading.h"
#include "app/command_line.h"
#include "app/error_report.h"
#include "app/long_options.h"
#include "app/lock_wait.h"
#include "app/path_resolver.h"
#include "app/run_context.h"
#include "app/run_identity.h"
#include "app/status_line.h"
#include "export/json_export.h"
#include "export/node_summary.h"
#include "export/screen_export.h"
#include "failure/run_end.h"
#include "log/period_start.h"
#include "parallel/pass_choice.h"
#include "platform/keys.h"
#include "platform/absolute_path.h"
#include "platform/dos_path.h"
#include "platform/output_lock.h"
#include "platform/output_set.h"
#include "platform/product_texts.h"
#include "platform/same_file.h"
#include "platform/signals.h"

namespace talmor {
namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                        "May", "Jun", "Jul", "Aug",
                                        "Sep", "Oct", "Nov", "Dec"};

// A stop signal that came during start-up ends the run there, as it does
// at a read: " ABORTED!" once the window is drawn, and Aborted.
void stopPoint(WindowView& view, bool windowDrawn) {
  if (!stopRequested()) return;
  if (windowDrawn) view.showAborted();
  throw Aborted{};
}

}  // namespace

bool Driver::stoppedFromOutside() {
  return stopSignalNote == SIGTERM || stopSignalNote == SIGHUP;
}

void Driver::settleStoppedReport(Run& run) {
  const bool outside = stoppedFromOutside();
  run.reportRestored = run.incremental.ending(run.report, !outside);
  if (outside && !run.reportComplete) run.report.abandon();
}

std::string Driver::stopLine(const TextOutput& report, bool reportRestored,
                             std::int64_t lineCounter, bool reportWritten, std::uint64_t logLine) {
  const std::string start = "Talmor: stopped by " + std::string(stopSignalName());
  if (reportRestored) {
    return start + " at log line " + std::to_string(lineCounter) + "; the previous report " +
           report.hostName() + " was kept";
  }
  if (!reportWritten) return start + " before the log was read; no report was written";
  const std::string at = start + " at log line " + std::to_string(logLine);
  if (!report.dropped()) return at + "; the report holds the lines up to there";
  return report.hadFile() ? at + "; the previous report " + report.hostName() + " was kept"
                          : at + "; no report was written to " + report.hostName();
}

std::optional<std::string> Driver::pathAsNamed(const Run& run, const std::string& host) {
  std::string_view logicalDirectory;
  for (const std::string& entry : run.environment) {
    if (entry.starts_with("PWD=")) logicalDirectory = std::string_view(entry).substr(4);
  }
  return absolutePath(host, logicalDirectory);
}

namespace {

// Opens the log for a full run: with a period, read from where its part
// begins (see findPeriodStart) and limited to the part.
void openLog(Run& run) {
  const Options& options = run.options;
  if (!options.since && !options.until) {
    run.reader.open(run.paths.inputLogPath, run.openFiles);
    return;
  }
  if (options.since) {
    const DayNumber since = *options.since;
    run.reader.open(run.paths.inputLogPath, run.openFiles,
                    [&run, since](int fd, std::uint64_t size) {
                      run.periodOpenedAt = findPeriodStart(fd, size, since).offset;
                      return *run.periodOpenedAt;
                    });
  } else {
    run.reader.open(run.paths.inputLogPath, run.openFiles);
  }
  run.reader.limitTo(options.since, options.until);
}

void startUp(Run& run) {
  Driver::readCommandLine(run, "FD.LOG", false);
  PathResolver::resolve(run.options, run.environment, run.paths, run.screen, run.console);
  RunIdentity::checkPaths(run);
  stopPoint(run.view, false);
  run.view.drawFrame(kVersionText);
  run.view.showStatus(statusLineText(run.paths.inputLogPath, run.paths.reportPath));
  stopPoint(run.view, true);
  run.state.stats = Statistics();
  if (run.options.nodeSummary || run.options.json) run.keepNodeTable();
  if (run.options.incremental && run.incremental.open(run)) return;
  openLog(run);
  const std::uint64_t producedLineAt = Driver::openReport(run, run.reader.logDescriptor());
  if (run.options.incremental) {
    run.incremental.started(run.reader, producedLineAt, Driver::producedLine(run).size());
  }
}

// The node table as the .NOD file beside the report and the statistics as
// JSON, when asked for, each created and written out in turn and handed to
// `outputs`, which puts them in place with the run's other outputs.
void writeJson(Run& run, TextOutput& file);

// Whether a file of this run stands at `path` already: the report, a BBS
// screen, (withNodeSummary) the node summary, or the report's lock file.
// Another output there would replace it, or go with the lock.
bool runOutputAt(const Run& run, std::string_view path, std::string_view typed,
                 bool withNodeSummary) {
  const std::string host = hostPath(path, typed);
  if (run.outputLock.isLockFile(host)) return true;
  std::vector<std::string> outputs = {hostPath(run.paths.reportPath, run.paths.reportPathTyped)};
  if (!run.paths.bbsDirectory.empty()) {
    const std::string stem = run.paths.bbsDirectory + "TALMOR" + run.options.nodeText;
    for (const char* extension : {".ASC", ".ANS", ".ASL"}) outputs.push_back(hostPath(stem + extension));
  }
  if (withNodeSummary && run.options.nodeSummary) {
    outputs.push_back(hostPath(NodeSummary::pathFor(run.paths.reportPath),
                               NodeSummary::pathFor(run.paths.reportPathTyped)));
  }
  for (const std::string& output : outputs) {
    if (sameFile(output, host)) return true;
  }
  return false;
}

void writeNodeOutputs(Run& run, OutputSet& outputs) {
  NodeTable* nodes = run.nodes;
  if (nodes == nullptr) return;
  if (run.options.nodeSummary) {
    const std::string path = NodeSummary::pathFor(run.paths.reportPath);
    const std::string typed = NodeSummary::pathFor(run.paths.reportPathTyped);
    // Not over the report or a BBS screen of this run.
    if (runOutputAt(run, path, typed, false)) throw Failure{kCodeFileAlreadyOpen};
    TextOutput& file = outputs.add();
    file.create(path, run.openFiles, typed);
    NodeSummary::write(*nodes, file);
    file.flush();
  }
  if (run.options.json) {
    // Standard output is the window's terminal in an interactive run: the
    // document follows once the terminal is given back.
    if (run.options.jsonPath == "-" && run.console.interactive()) {
      run.jsonAfterWindow = true;
      return;
    }
    TextOutput& file = outputs.add();
    if (run.options.jsonPath == "-") {
      file.attachStandardOutput();
    } else {
      // Not over another output of this run.
      if (runOutputAt(run, run.options.jsonPath, run.options.jsonPath, true)) {
        throw Failure{kCodeFileAlreadyOpen};
      }
      file.create(run.options.jsonPath, run.openFiles, run.options.jsonPath);
    }
    writeJson(run, file);
  }
}

// The JSON document into `file` (open), written out (the file is left for
// the caller to close or put in place). A pipe whose reader has gone (a
// `head`, a filter that failed) is no failure of the run: the document is
// dropped and run.jsonReaderGone set.
void writeJson(Run& run, TextOutput& file) {
  try {
    const Options& options = run.options;
    const std::string since = options.since ? isoDate(*options.since) : std::string();
    const std::string until = options.until ? isoDate(*options.until) : std::string();
    const JsonRunFacts facts{
        .programVersion = kVersionText,
        .producedAt = run.producedAt,
        // The files as the file system names them, from where the run began.
        .logPath = Driver::pathAsNamed(run, hostPath(run.paths.inputLogPath)),
        .reportPath = Driver::pathAsNamed(run, run.report.hostName()),
        .lineCounter = run.reader.lineCounter(),
        .period = run.options.since.has_value() || run.options.until.has_value(),
        .since = since,
        .until = until};
    JsonExport::write(facts, run.state.logClock, run.state.stats, *run.nodes, file);
    file.flush();
  } catch (const Failure&) {
    if (file.lastError() != EPIPE) throw;
    file.abandon();
    run.jsonReaderGone = true;
  }
}

void finish(Run& run) {
  const LogClock& clock = run.state.logClock;
  run.view.showLastDateTime(clock.currentDate, clock.lastTimeStamp);
  run.view.showWriting();
  run.report.endLine();
  ScreenExport::writeBoxedText(run.screen, run.report, false);
  // Written out before the screens are made, so that a report that cannot
  // be written is found before anything else is written.
  run.report.flush();
  // The outputs are written in turn and put in place together with the
  // report, once all of them are written; a failure before that (a full
  // disk at any of them) leaves every output of the run before.
  OutputSet outputs;
  // A run on the same screens waits here as at the report's lock.
  try {
    ScreenExport::writeScreenFiles(run.screen, run.paths.bbsDirectory, run.options.nodeText,
                                   run.openFiles, &run.outputLock,
                                   [&run] { return run.console.pollKey() == kEscape; },
                                   run.options.waitSeconds,
                                   [&run](const std::string& lockPath) {
                                     run.report.abandon();
                                     endLockWait(run, lockPath);
                                   },
                                   &outputs);
  } catch (const Aborted&) {
    run.view.showAborted();
    throw;
  }
  SessionLines::logEnded(run.analysis);
  writeNodeOutputs(run, outputs);
  run.reader.close();
  outputs.include(run.report);
  outputs.putInPlace();
  // The report holds the whole run, in place with the other outputs.
  run.reportComplete = true;
  run.incremental.reportComplete();
  run.view.showCompleted();
  run.screen.setColour(run.savedForeground, run.savedBackground);
}

// The threads the run reads its log with (1: one pass), and the log's size.
int readingThreads(Run& run, std::uint64_t& logSize) {
  const Options& options = run.options;
  struct stat info {};
  const int fd = run.reader.logDescriptor();
  const bool regular = run.reader.logIsRegular() && fd >= 0 && ::fstat(fd, &info) == 0;
  logSize = regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  const PassFacts facts{.interactive = run.console.interactive(),
                        .regularFile = regular,
                        .logSize = logSize,
                        .incremental = options.incremental,
                        .period = options.since.has_value() || options.until.has_value(),
                        .chunkSizeGiven = options.chunkSizeGiven};
  return PassChoice::threadsFor(options.threadsGiven ? options.threads : PassChoice::processors(),
                                facts);
}

// The passes of a run without --incremental: one pass, or the log read in
// chunks on several threads with the same outputs.
void readLog(Run& run) {
  std::uint64_t logSize = 0;
  const int threads = readingThreads(run, logSize);
  if (threads > 1) {
    const std::uint64_t chunkSize =
        run.options.chunkSize != 0 ? run.options.chunkSize : PassChoice::kDefaultChunkSize;
    ChunkedReading chunks(run.reading, logSize, chunkSize, threads);
    try {
      readPasses(run.reading, chunks);
    } catch (const EndOfLog&) {
      chunks.finish(run.report);
      throw;
    }
    chunks.finish(run.report);
    return;
  }
  NoPassWatch none;
  readPasses(run.reading, none);
}

void closeQuietly(Reader& reader, TextOutput& report) {
  reader.close();
  report.closeQuietly();
}

}  // namespace

std::string Driver::reportDate(const std::string& systemDate) {
  if (systemDate.size() < 10) return systemDate;
  const int month = (systemDate[0] - '0') * 10 + (systemDate[1] - '0');
  const std::string_view name =
      (month >= 1 && month <= 12) ? kMonths[month - 1] : std::string_view("???");
  return systemDate.substr(3, 2) + "-" + std::string(name) + "-" +
         systemDate.substr(6, 4);
}

std::uint64_t Driver::logLineNumber(Run& run) {
  const std::uint64_t counter = static_cast<std::uint64_t>(run.reader.lineCounter());
  if (!run.options.since) return counter;
  const Reader& reader = run.reader;
  if (!reader.logIsRegular()) return reader.linesPassedOver() + counter;
  const int fd = reader.logDescriptor();
  if (fd < 0) return counter;
  try {
    if (run.periodOpenedAt) {
      return linesBefore(fd, *run.periodOpenedAt) + reader.linesPassedOver() + counter;
    }
    // A run that went on from a saved state began inside the part: where
    // the part begins is found again.
    struct stat info;
    if (::fstat(fd, &info) != 0) return counter;
    const PeriodStart start =
        findPeriodStart(fd, static_cast<std::uint64_t>(info.st_size), *run.options.since);
    return linesBefore(fd, start.offset) + counter;
  } catch (const Failure&) {
    return counter;
  } catch (const std::bad_alloc&) {
    return counter;
  }
}

std::string Driver::producedLine(Run& run) {
  std::string produced = " Produced on: " + run.reportDate + " at " +
                         run.clock.time() + " from " + run.paths.inputLogPath;
  if (!run.options.nodeText.empty()) produced += " for Node " + run.options.nodeText;
  return produced;
}

std::string Driver::reportHeaderBox() {
  const std::string rule(77, '\xC4');
  std::string title = "\xB3 " + std::string(kProductName) + " " + kVersionText;
  title.resize(40, ' ');
  title += std::string(" ") + kMakerName + " " + kMakerFidoAddress + " " +
           kMakerEmail + " \xB3";
  return "\xDA" + rule + "\xBF\r\n" + title + "\r\n\xC0" + rule + "\xD9\r\n";
}

void Driver::readCommandLine(Run& run, std::string_view defaultLog, bool binkdLog) {
  TextScreen& screen = run.screen;
  screen.clear();
  const std::uint8_t attribute = screen.attrAt(screen.row(), screen.column());
  run.savedForeground = attribute & 7;
  run.savedBackground = (attribute & 112) / 16;
  run.options = Options();
  run.reportDate = Driver::reportDate(run.clock.date());
  run.producedAt = run.clock.moment();
  run.options.logName = std::string(defaultLog);
  // Long options leave the tail before its tokens are read.
  LongOptions::take(run.commandTail, &run.typedTail, run.options);
  run.options.commandLine = run.commandTail;
  if (!run.commandTail.empty()) {
    CommandLine::read(run.commandTail, run.options, screen, run.console, run.typedTail);
  }
  CommandLine::checkLongOptions(run.options, screen, run.console, binkdLog);
  LockWait::take(run);
  // Who the run is, settled before any file is opened.
  RunIdentity::takeUser(run);
  CommandLine::readPeriod(run.options, screen, run.console);
  CommandLine::readReading(run.options, screen, run.console);
}

std::uint64_t Driver::openReport(Run& run, int logFd) {
  run.report.create(run.paths.reportPath, run.openFiles, run.paths.reportPathTyped);
  // An incremental run holds the lock already, from before it looked at
  // its state. A log at the lock file's name is never taken for it: the
  // lock file goes when the lock is let go.
  if (run.report.replacing() && !run.outputLock.held() &&
      !sameFile(logFd, run.report.hostDirectory() + "/" + OutputLock::lockName(run.report.fileName()))) {
    // A run on the same report waits here until the one before has put
    // its files in place, with the window shown and Esc taken as at a
    // read. Stopped while waiting, it has written nothing: the report that
    // is there stays.
    try {
      if (!run.outputLock.acquire(run.report.hostDirectory(), run.report.fileName(),
                                  [&run] { return run.console.pollKey() == kEscape; },
                                  run.options.waitSeconds)) {
        run.report.abandon();
        endLockWait(run, run.report.hostDirectory() + "/" +
                             OutputLock::lockName(run.report.fileName()));
      }
    } catch (const Aborted&) {
      run.view.showAborted();
      run.report.abandon();
      throw;
    } catch (...) {
      run.report.abandon();
      throw;
    }
    // A change of the report that a killed incremental run left is undone
    // before the report is replaced, so that a run that fails keeps the
    // one from before that run.
    Incremental::undoLeftChange(run.report.hostName());
  }
  return writeReportHeader(run);
}

std::uint64_t Driver::writeReportHeader(Run& run) {
  TextOutput& report = run.report;
  report.write(reportHeaderBox());
  const std::uint64_t producedAt = report.size();
  report.writeLine(producedLine(run));
  report.endLine();
  return producedAt;
}

int Driver::execute(Run& run) {
  // A binkd log is read by a run of its own.
  {
    std::string tail = run.commandTail;
    if (CommandLine::takeOption(tail, "--BINKD")) return BinkdRun::execute(run);
  }
  int status = kStatusCompleted;
  try {
    withLibraryFailures([&] {
      try {
        startUp(run);
        // With --incremental, the passes that begin with no line handed
        // back are where the run may keep its state (see Incremental); a
        // run without the option is built without those steps.
        if (run.options.incremental) {
          readPasses(run.reading, run.incremental);
        } else {
          readLog(run);
        }
      } catch (const EndOfLog&) {
      }
      finish(run);
      if (run.options.incremental) run.incremental.save(run.paths, run.options, run.console);
    });
  } catch (const Aborted&) {
    const bool reportWritten = run.report.isOpen();
    settleStoppedReport(run);
    const bool notice = stopRequested() && !run.console.interactive();
    // Counted while the log is still open.
    const std::uint64_t logLine = notice && reportWritten ? logLineNumber(run) : 0;
    closeQuietly(run.reader, run.report);
    status = kStatusAborted;
    if (notice) {
      run.console.notice(stopLine(run.report, run.reportRestored, run.reader.lineCounter(),
                                  reportWritten, logLine));
    }
  } catch (const ProgramEnd& end) {
    run.reportRestored = run.incremental.ending(run.report, false);
    closeQuietly(run.reader, run.report);
    status = end.status;
  } catch (const Failure& failure) {
    ErrorReport::handle(run, failure.code);
    status = kStatusFailed;
  }
  run.outputLock.release();
  run.console.finish();
  // The final screen on a standard output whose reader has gone.
  if (status == kStatusCompleted && run.console.outputError() == EPIPE) {
    status = kStatusOutputClosed;
  }
  if (status == kStatusCompleted && run.jsonAfterWindow) {
    TextOutput file;
    try {
      file.attachStandardOutput();
      writeJson(run, file);
      file.close();
    } catch (const Failure&) {
      std::fprintf(stderr, "Talmor: cannot write standard output: %s\n",
                   std::strerror(file.lastError()));
      status = kStatusFailed;
    } catch (const Aborted&) {
      status = kStatusAborted;
    }
  }
  // A log of which nothing was understood, not even a day line, may be
  // binkd's: the user is told how to read it.
  // Any other log of which no line was understood is said to be so (the
  // outputs are those of an empty log); an empty log is no such log, nor
  // one read for a period, whose lines outside it are not read at all.
  if (status == kStatusCompleted && run.state.logClock.firstDate.empty()) {
    const std::string log = hostPath(run.paths.inputLogPath);
    if (BinkdRun::looksLikeBinkd(log)) {
      std::fprintf(stderr, "%s\n", BinkdRun::kHint);
    } else if (run.reader.lineCounter() > 0 && !run.options.since && !run.options.until) {
      std::fprintf(stderr, "%s\n", BinkdRun::notUnderstoodLine(log, "a FrontDoor log").c_str());
    }
  }
  if (status == kStatusCompleted && run.jsonReaderGone) status = kStatusOutputClosed;
  return status;
}

}  // namespace talmor
