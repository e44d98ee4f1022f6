#include "app/binkd_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/driver.h"
#include "app/incremental.h"
#include "app/error_report.h"
#include "app/lock_wait.h"
#include "app/long_options.h"
#include "app/path_resolver.h"
#include "app/run_context.h"
#include "app/run_identity.h"
#include "app/status_line.h"
#include "binkd/binkd_analysis.h"
#include "binkd/binkd_json.h"
#include "binkd/binkd_line.h"
#include "binkd/binkd_report.h"
#include "binkd/binkd_state.h"
#include "binkd/binkd_statistics.h"
#include "binkd/log_year.h"
#include "binkd/month_scan.h"
#include "export/node_summary.h"
#include "export/screen_export.h"
#include "failure/run_end.h"
#include "log/day_date.h"
#include "platform/dos_path.h"
#include "platform/path_parts.h"
#include "platform/input_file.h"
#include "platform/keys.h"
#include "platform/output_lock.h"
#include "platform/output_set.h"
#include "platform/product_texts.h"
#include "platform/record_coding.h"
#include "platform/same_file.h"
#include "platform/signals.h"
#include "binkd/binkd_window.h"
#include "binkd/gz_lines.h"

namespace talmor {
namespace {

constexpr std::string_view kDefaultLog = "/var/log/binkd/binkd";

// A rotated file read before the log, and what it was when the run began
// (a state is for the same files).
struct RotatedFile {
  std::string path;
  bool compressed = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
};

struct BinkdParts;

// The log read through the incremental state (see Incremental::Source).
class BinkdSource final : public Incremental::Source {
 public:
  explicit BinkdSource(BinkdParts& parts) : parts_(parts) {}
  std::string logKind() const override;
  std::uint64_t bytesBefore() const override;
  int openAt(Run& run, std::uint64_t offset) override;
  void close(Run& run) override;
  bool restore(Run& run, std::string_view reading, std::uint64_t offset) override;

 private:
  BinkdParts& parts_;
};

// What a binkd run keeps beside the run's records.
struct BinkdParts {
  explicit BinkdParts(Run& run)
      : report(run.report), analysis(stats, run.nodeTable, report), source(*this) {
    // A line too long for a log line ends nothing here: it is counted as
    // one not understood.
    input.skipOverlongLines(true);
    spooled.skipOverlongLines(true);
  }
  BinkdParts(const BinkdParts&) = delete;
  BinkdParts& operator=(const BinkdParts&) = delete;
  ~BinkdParts() {
    spooled.close();
    if (spoolFd >= 0) ::close(spoolFd);
  }
  // The reader of the log's own lines (of its copy for a stream).
  InputFile& logInput() { return spooled.isOpen() ? spooled : input; }

  BinkdRecords records(Run& run) {
    return BinkdRecords{run.screen, run.view.liveLines(), stats, analysis,
                        report,     run.nodeTable,        place};
  }

  BinkdStatistics stats;
  BinkdReport report;
  BinkdAnalysis analysis;
  bool yearGiven = false;
  int year = 0;
  InputFile input;
  // A log that is no regular file, copied whole: the copy (its
  // descriptor, the path it is read by, the reader of its lines).
  int spoolFd = -1;
  std::string spoolPath;
  InputFile spooled;
  std::vector<RotatedFile> rotated;  // with --rotated, oldest first
  // Where the reading of the log stands, and whether it goes on from a
  // saved state at `resumedAt`.
  BinkdPlace place;
  BinkdSource source;
  bool resumed = false;
};

[[noreturn]] void rejectYear(Run& run, std::string_view text) {
  TextScreen& screen = run.screen;
  screen.clear();
  const std::string lines[] = {
      "",
      "--year= takes the year of the log's last line, as four digits: not \"" +
          std::string(text) + "\".",
      "See the manual page, talmor(1).",
      "",
  };
  for (const std::string& line : lines) {
    screen.write(line);
    screen.lineEnd();
    run.console.messageLine(line, MessageStream::Err);
  }
  throw ProgramEnd{kStatusRejected};
}

CivilDate localDate(std::time_t when) {
  struct tm parts {};
  if (localtime_r(&when, &parts) == nullptr) return CivilDate{1970, 1, 1};
  return CivilDate{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// The rotated predecessors of the log, oldest first: NAME-YYYYMMDD[.gz] by
// their dates, then NAME.N[.gz] from the highest N down.
std::vector<RotatedFile> predecessors(const std::string& hostLog) {
  namespace fs = std::filesystem;
  const fs::path log(hostLog);
  const std::string base = log.filename().string();
  struct Found {
    int kind;  // 0 dated, 1 numbered
    long long order;
    std::string path;
    bool compressed;
  };
  std::vector<Found> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(log.parent_path().empty() ? fs::path(".") : log.parent_path(), error)) {
    std::string name = entry.path().filename().string();
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0) continue;
    bool compressed = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
    std::string rest = name.substr(base.size(), name.size() - base.size() - (compressed ? 3 : 0));
    const char mark = rest[0];
    const std::string digits = rest.substr(1);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    if (mark == '-' && digits.size() == 8) {
      found.push_back({0, std::stoll(digits), entry.path().string(), compressed});
    } else if (mark == '.') {
      found.push_back({1, -std::stoll(digits), entry.path().string(), compressed});
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.order < b.order;
  });
  std::vector<RotatedFile> files;
  for (const Found& f : found) {
    RotatedFile file{.path = f.path, .compressed = f.compressed};
    struct stat info {};
    if (::stat(f.path.c_str(), &info) == 0) {
      file.size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
      file.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    files.push_back(std::move(file));
  }
  return files;
}

// A log that is no regular file (a FIFO, a pipe) gives its lines once
// only. With --year= its lines' years need its last line: it is first
// copied whole into a temporary file ($TMPDIR, or /tmp), removed from its
// directory at once, which is then read as a log (the year given is its
// last line's). Memory holds one block; the disk holds the stream. Esc and
// a stop signal end the run while it waits for the stream, as they do in
// the reading.
void spoolStream(Run& run, BinkdParts& parts) {
  const char* directory = std::getenv("TMPDIR");
  std::string name = std::string(directory != nullptr && *directory == '/' ? directory : "/tmp") +
                     "/talmor-binkd-XXXXXX";
  const int spool = ::mkostemp(name.data(), O_CLOEXEC);
  if (spool < 0) throw Failure{failureCodeForErrno(errno)};
  ::unlink(name.c_str());
  parts.spoolFd = spool;
  const int stream = parts.input.descriptor();
  std::vector<char> block(InputFile::kDefaultBufferSize);
  for (;;) {
    if (run.console.pollKey() == kEscape) {
      run.view.showAborted();
      throw Aborted{};
    }
    if (stopRequested()) throw Aborted{};
    pollfd ready{stream, POLLIN, 0};
    const int events = ::poll(&ready, 1, 100);
    if (events < 0 && errno != EINTR) throw Failure{failureCodeForErrno(errno)};
    if (events <= 0) continue;
    const ssize_t got = ::read(stream, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw Failure{failureCodeForErrno(errno)};
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(spool, block.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throw Failure{failureCodeForErrno(errno)};
      }
      done += put;
    }
  }
  parts.spoolPath = "/proc/self/fd/" + std::to_string(spool);
  parts.spooled.open(parts.spoolPath, run.openFiles);
}

void startUp(Run& run, BinkdParts& parts) {
  Driver::readCommandLine(run, kDefaultLog, true);
  TextScreen& screen = run.screen;
  parts.yearGiven = run.options.yearGiven;
  const std::string& yearText = run.options.yearText;
  if (parts.yearGiven) {
    const bool digits = yearText.size() == 4 &&
                        yearText.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || yearText < "1970") rejectYear(run, yearText);
    parts.year = std::stoi(yearText);
  }
  // The outputs go beside the log: its directory stands for the mailer
  // directory (the current one for a bare name).
  const std::string& log = run.options.logName;
  const std::size_t nameStart = dosNameStartOf(log);
  std::string directory = nameStart == 0 ? std::string(".") : log.substr(0, nameStart - 1);
  if (directory.empty()) directory = "/";
  const std::vector<std::string> environment = {"FD=" + directory};
  PathResolver::resolve(run.options, environment, run.paths, screen, run.console);
  RunIdentity::checkPaths(run);
  // The rotated files are read as the log is: as root, none through a
  // place another user controls.
  if (run.options.rotated) {
    parts.rotated = predecessors(hostPath(run.paths.inputLogPath));
    for (const RotatedFile& file : parts.rotated) RunIdentity::checkRead(run, file.path);
  }
  if (stopRequested()) throw Aborted{};
  BinkdWindow::draw(screen, kVersionText);
  run.view.showStatus(statusLineText(run.paths.inputLogPath, run.paths.reportPath));
  if (stopRequested()) {
    run.view.showAborted();
    throw Aborted{};
  }
  if (run.options.incremental) {
    run.incremental.readThrough(&parts.source);
    if (run.incremental.open(run)) {
      parts.resumed = true;
      return;
    }
  }
  parts.input.open(run.paths.inputLogPath, run.openFiles);
  const std::uint64_t producedLineAt = Driver::openReport(run, parts.input.descriptor());
  if (run.options.incremental) {
    run.incremental.startedOn(run, parts.input.isRegular() ? parts.input.descriptor() : -1,
                              producedLineAt);
  }
  if (!parts.input.isRegular() && parts.yearGiven) spoolStream(run, parts);
}

// The lines of one file in turn: a plain file through InputFile, a
// compressed one through GzLines.
class FileLines {
 public:
  FileLines(Run& run, InputFile& plain, std::string hostPath, bool compressed)
      : run_(run), plain_(plain), path_(std::move(hostPath)), compressed_(compressed) {
    plain_.skipOverlongLines(true);
  }
  void open() {
    if (compressed_) {
      gz_.open(path_);
    } else if (!plain_.isOpen()) {
      plain_.open(path_, run_.openFiles);
    }
  }
  bool next(std::string_view& line) {
    if (compressed_) return gz_.next(line);
    if (plain_.atEnd()) return false;
    line = plain_.nextLine();
    return true;
  }
  // Whether the line next() gave was too long, and is given empty.
  bool overlong() const { return compressed_ ? gz_.overlong() : plain_.lastLineOverlong(); }
  void close() {
    gz_.close();
    plain_.close();
  }
  const std::string& path() const { return path_; }
  bool compressed() const { return compressed_; }

 private:
  Run& run_;
  InputFile& plain_;
  GzLines gz_;
  std::string path_;
  bool compressed_;
};

// The date of a file's modification time (today's for one that is no
// regular file), and whether it is a regular file.
CivilDate modifiedDate(const std::string& hostPath, bool& regular) {
  struct stat info {};
  regular = ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  return localDate(regular ? info.st_mtime : std::time(nullptr));
}

// The months of a file's lines from byte `from` on (a regular file only),
// after a line of `month` and `day` when `month` is not 0.
YearScan scanMonths(Run& run, const std::string& hostPath, bool compressed, std::uint64_t from,
                    int month, int day) {
  YearScan scan;
  if (month != 0) scan.see(month, day);
  const int fd = compressed || from > 0
                     ? -1
                     : ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    try {
      scanMonths(fd, scan);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  } else {
    // Through the reader (from a resume point, or a compressed file): a
    // file that cannot be opened fails as it would in the reading proper.
    InputFile plain;
    if (!compressed && from > 0) plain.open(hostPath, run.openFiles, from);
    FileLines look(run, plain, hostPath, compressed);
    look.open();
    int lineMonth = 0, lineDay = 0;
    for (std::string_view text; look.next(text);) {
      if (BinkdLine::dateOf(text, lineMonth, lineDay)) scan.see(lineMonth, lineDay);
    }
    look.close();
  }
  return scan;
}

// The year of a file's first line: from a first look at the months of its
// lines and its modification time (or the year given, for the last file).
int firstYear(Run& run, BinkdParts& parts, const std::string& hostPath, bool compressed,
              bool last) {
  bool regular = false;
  const CivilDate modified = modifiedDate(hostPath, regular);
  if (!regular) {
    // A stream read as it comes: its first dated line sets the year (see
    // readLog); a rotated file that is none counts on from this year.
    return modified.year;
  }
  const YearScan scan = scanMonths(run, hostPath, compressed, 0, 0, 0);
  const int lastYear = parts.yearGiven && last ? parts.year : scan.lastYear(modified);
  return scan.firstYear(lastYear);
}

std::string rowDate(const CivilDate& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d %s %04d", date.day,
                BinkdLine::monthName(date.month).data(), date.year);
  std::string text(buffer);
  text.resize(BinkdWindow::dateColumns().size(), ' ');
  return text;
}

// Whether the byte before `end` in the open file is a LF (true at its
// start): only a LF ends a line for good, a CR may still get its LF.
bool endsWithLineFeed(int fd, std::uint64_t end) {
  if (end == 0) return true;
  char last = 0;
  return ::pread(fd, &last, 1, static_cast<off_t>(end - 1)) == 1 && last == '\n';
}

// Gives the run's state at `offset` of the log to the incremental run.
void keepState(Run& run, BinkdParts& parts, std::uint64_t offset) {
  std::string reading;
  RecordWriter out(reading);
  BinkdState::save(parts.records(run), out);
  run.incremental.keep(std::move(reading), offset, run.report.size());
}

void readLog(Run& run, BinkdParts& parts) {
  const std::string hostLog = hostPath(run.paths.inputLogPath);
  std::vector<RotatedFile> files;
  // A run that goes on from a state reads the log from its resume point.
  if (!parts.resumed) files = parts.rotated;
  files.push_back(RotatedFile{.path = parts.spoolPath.empty() ? hostLog : parts.spoolPath});
  InputFile& logInput = parts.logInput();
  BinkdLine line;
  std::int32_t counter = static_cast<std::int32_t>(parts.stats.lines);
  bool firstShown = parts.stats.anyDate;
  // With a period only the lines dated within it are read (the lines
  // before the first dated one only when it has no first day), each dated
  // by the years inferred for its whole file.
  const std::optional<DayNumber> since = run.options.since;
  const std::optional<DayNumber> until = run.options.until;
  const bool period = since.has_value() || until.has_value();
  BinkdPlace& place = parts.place;
  if (!parts.resumed) place.inPart = !since.has_value();
  // The state is kept at the log's end, or before a last line that has
  // no LF yet (which may still grow), which is read again next time.
  const bool keeping = run.incremental.keeping();
  bool kept = false;
  auto lastShow = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool last = i + 1 == files.size();
    InputFile predecessor;
    FileLines source(run, last ? logInput : predecessor, files[i].path, files[i].compressed);
    YearTrack years;
    // A stream read as it comes (a live pipe from binkd, without
    // --year=) has no line after now: its first dated line takes the year
    // of now, or the year before when its day lies after today's, and
    // the lines after it count on from there as in a file.
    bool live = last && !parts.resumed && !logInput.isRegular();
    if (last && parts.resumed) {
      years.resume(place.year, place.lastMonth);
    } else {
      years.start(firstYear(run, parts, files[i].path, files[i].compressed, last));
    }
    source.open();
    for (std::string_view text;;) {
      if (run.console.pollKey() == kEscape) {
        run.view.showAborted();
        throw Aborted{};
      }
      const std::uint64_t lineStart = last ? logInput.position() : 0;
      if (!source.next(text)) break;
      if (last && keeping && !kept && logInput.drained() &&
          !endsWithLineFeed(logInput.descriptor(), logInput.position())) {
        place.year = years.year();
        place.lastMonth = years.lastMonth();
        keepState(run, parts, lineStart);
        kept = true;
      }
      const bool overlong = source.overlong();
      bool framed = !overlong && BinkdLine::parse(text, line);
      if (framed && live) {
        live = false;
        YearScan first;
        first.see(line.month, line.day);
        years.start(first.lastYear(localDate(std::time(nullptr))));
      }
      const int year = framed ? years.yearOf(line.month) : 0;
      if (framed) {
        place.lastDay = line.day;
        // A day that its month has not in the year the line takes (29 Feb
        // of a year that is not a leap year, 31 Apr) dates nothing: binkd
        // wrote no such line in that year, and no other year is more
        // likely to be the line's than the one its place in the log gives.
        if (line.day > daysInMonth(year, line.month)) framed = false;
      }
      if (framed) {
        if (period) {
          const std::int64_t day = daysFromCivil(year, line.month, line.day);
          place.inPart = (!since || day >= *since) && (!until || day <= *until);
        }
      }
      // A line without the frame goes with the dated line before it.
      if (!place.inPart) continue;
      if (counter == INT32_MAX) throw Failure{kCodeOverflow};
      ++counter;
      ++parts.stats.lines;
      run.view.showLineRead(counter, text);
      if (framed) {
        parts.analysis.line(line, year);
        if (!firstShown) {
          firstShown = true;
          run.view.showFirstDate(rowDate(parts.stats.firstDate));
          run.view.showFirstTime(parts.stats.firstTime);
        }
      } else if (overlong) {
        parts.analysis.overlong();
      } else {
        parts.analysis.unreadable(text);
      }
      if ((counter & 4095) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastShow > std::chrono::milliseconds(100)) {
          lastShow = now;
          BinkdWindow::show(run.screen, parts.stats, run.nodeTable);
        }
      }
    }
    if (last && keeping && !kept) {
      place.year = years.year();
      place.lastMonth = years.lastMonth();
      keepState(run, parts, logInput.position());
    }
    if (!last) source.close();
  }
  run.view.showLineCount(counter);
  parts.analysis.finish();
}

// Whether a file of this run stands at `path` already.
bool runOutputAt(const Run& run, std::string_view path, std::string_view typed) {
  const std::string host = hostPath(path, typed);
  if (run.outputLock.isLockFile(host)) return true;
  std::vector<std::string> outputs = {hostPath(run.paths.reportPath, run.paths.reportPathTyped)};
  if (!run.paths.bbsDirectory.empty()) {
    const std::string stem = run.paths.bbsDirectory + "TALMOR" + run.options.nodeText;
    for (const char* extension : {".ASC", ".ANS", ".ASL"}) outputs.push_back(hostPath(stem + extension));
  }
  for (const std::string& output : outputs) {
    if (sameFile(output, host)) return true;
  }
  return false;
}

// The JSON document into `file` (open), written out (the file is left for
// the caller to close or put in place). A pipe whose reader has gone is no
// failure of the run: the document is dropped and run.jsonReaderGone set.
void writeJson(Run& run, const BinkdParts& parts, TextOutput& file) {
  try {
    const Options& options = run.options;
    const std::string since = options.since ? isoDate(*options.since) : std::string();
    const std::string until = options.until ? isoDate(*options.until) : std::string();
    // The files as the file system names them, from where the run began.
    const std::string logHost = hostPath(run.paths.inputLogPath);
    const std::string logPath = Driver::pathAsNamed(run, logHost).value_or(logHost);
    const std::string reportPath =
        Driver::pathAsNamed(run, run.report.hostName()).value_or(run.report.hostName());
    const BinkdJsonFacts facts{
        .programVersion = kVersionText,
        .logPath = logPath,
        .reportPath = reportPath,
        .period = options.since.has_value() || options.until.has_value(),
        .since = since,
        .until = until};
    BinkdJson::write(facts, parts.stats, run.nodeTable, file);
    file.flush();
  } catch (const Failure&) {
    if (file.lastError() != EPIPE) throw;
    file.abandon();
    run.jsonReaderGone = true;
  }
}

void finish(Run& run, BinkdParts& parts) {
  const BinkdStatistics& stats = parts.stats;
  BinkdWindow::show(run.screen, stats, run.nodeTable);
  if (stats.anyDate) run.view.showLastDateTime(rowDate(stats.lastDate), stats.lastTime);
  run.view.showWriting();
  run.report.endLine();
  ScreenExport::writeBoxedText(run.screen, run.report, false);
  run.report.flush();
  // Every output is written before any is put in place (see Driver).
  OutputSet outputs;
  ScreenExport::writeScreenFiles(run.screen, run.paths.bbsDirectory, run.options.nodeText,
                                 run.openFiles, &run.outputLock, {}, run.options.waitSeconds,
                                 [&run](const std::string& lockPath) {
                                   run.report.abandon();
                                   endLockWait(run, lockPath);
                                 },
                                 &outputs);
  if (run.options.nodeSummary) {
    const std::string path = NodeSummary::pathFor(run.paths.reportPath);
    const std::string typed = NodeSummary::pathFor(run.paths.reportPathTyped);
    if (runOutputAt(run, path, typed)) throw Failure{kCodeFileAlreadyOpen};
    TextOutput& file = outputs.add();
    file.create(path, run.openFiles, typed);
    NodeSummary::write(run.nodeTable, file);
    file.flush();
  }
  if (run.options.json) {
    if (run.options.jsonPath == "-" && run.console.interactive()) {
      // Standard output is the window's terminal: after it is given back.
      run.jsonAfterWindow = true;
    } else {
      TextOutput& file = outputs.add();
      if (run.options.jsonPath == "-") {
        file.attachStandardOutput();
      } else {
        const std::string nodesPath = NodeSummary::pathFor(run.paths.reportPath);
        if (runOutputAt(run, run.options.jsonPath, run.options.jsonPath) ||
            (run.options.nodeSummary &&
             sameFile(hostPath(nodesPath, NodeSummary::pathFor(run.paths.reportPathTyped)),
                      hostPath(run.options.jsonPath, run.options.jsonPath))) ||
            sameFile(parts.input.descriptor(), hostPath(run.options.jsonPath, run.options.jsonPath))) {
          throw Failure{kCodeFileAlreadyOpen};
        }
        file.create(run.options.jsonPath, run.openFiles, run.options.jsonPath);
      }
      writeJson(run, parts, file);
    }
  }
  parts.input.close();
  outputs.include(run.report);
  outputs.putInPlace();
  run.reportComplete = true;
  run.incremental.reportComplete();
  run.view.showCompleted();
  run.screen.setColour(run.savedForeground, run.savedBackground);
}

}  // namespace

std::string BinkdSource::logKind() const {
  // The years of the lines come from the year given or the files'
  // modification times, and the rotated files are read first. "3": the
  // state's records coded through their field lists, the sessions kept
  // with their last line's time.
  std::string kind = "binkd 3";
  if (parts_.yearGiven) kind += " year " + std::to_string(parts_.year);
  for (const RotatedFile& file : parts_.rotated) {
    kind += "\n" + file.path + " " + std::to_string(file.size) + " " + std::to_string(file.modified);
  }
  return kind;
}

std::uint64_t BinkdSource::bytesBefore() const {
  // A compressed file holds many times its size; each file may end in a
  // line without its line end.
  constexpr std::uint64_t kCompressedRatio = 32;
  std::uint64_t bytes = 0;
  for (const RotatedFile& file : parts_.rotated) {
    const std::uint64_t size = file.compressed ? file.size * kCompressedRatio : file.size;
    bytes = size > UINT64_MAX / 2 - bytes ? UINT64_MAX / 2 : bytes + size + 1;
  }
  return bytes;
}

int BinkdSource::openAt(Run& run, std::uint64_t offset) {
  parts_.input.open(run.paths.inputLogPath, run.openFiles, offset);
  return parts_.input.isRegular() ? parts_.input.descriptor() : -1;
}

void BinkdSource::close(Run&) { parts_.input.close(); }

bool BinkdSource::restore(Run& run, std::string_view reading, std::uint64_t offset) {
  const std::string hostLog = hostPath(run.paths.inputLogPath);
  RecordReader in(reading);
  const BinkdLimits limits{.bytes = offset + bytesBefore()};
  // The years a full run over the log as it is now would give its lines:
  // the state's must be those (the log's modification time moves as it
  // grows, and a year given names its new last line's).
  return BinkdState::restore(in, parts_.records(run), limits, [&](BinkdPlace& place) {
    bool regular = false;
    const CivilDate modified = modifiedDate(hostLog, regular);
    if (!regular) return false;
    const YearScan scan = scanMonths(run, hostLog, false, offset, place.lastMonth, place.lastDay);
    const int lastYear = parts_.yearGiven ? parts_.year : scan.lastYear(modified);
    const int resumeYear = lastYear - scan.wraps();
    if (place.lastMonth == 0) {
      // No dated line before the resume point: the years start there.
      place.year = resumeYear;
      return true;
    }
    return place.year == resumeYear;
  });
}

bool BinkdRun::looksLikeBinkd(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[16384];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  if (got <= 0) return false;
  std::string_view rest(buffer, static_cast<std::size_t>(got));
  BinkdLine line;
  for (int lines = 0; lines < 100 && !rest.empty(); ++lines) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a last line that may be cut
    std::string_view text = rest.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (BinkdLine::parse(text, line)) return true;
    rest.remove_prefix(end + 1);
  }
  return false;
}

int BinkdRun::execute(Run& run) {
  int status = kStatusCompleted;
  BinkdParts parts(run);
  try {
    Driver::withLibraryFailures([&] {
      startUp(run, parts);
      readLog(run, parts);
      finish(run, parts);
      if (run.options.incremental) run.incremental.save(run.paths, run.options, run.console);
    });
  } catch (const Aborted&) {
    const bool reportWritten = run.report.isOpen();
    Driver::settleStoppedReport(run);
    parts.input.close();
    run.report.closeQuietly();
    status = kStatusAborted;
    if (stopRequested() && !run.console.interactive()) {
      const std::int64_t line = parts.stats.lines;
      run.console.notice(Driver::stopLine(run.report, run.reportRestored, line, reportWritten,
                                          static_cast<std::uint64_t>(line)));
    }
  } catch (const GzDamaged& damaged) {
    // No failure screen: one line that names the file, and nothing of
    // this run in place of the outputs there were.
    run.incremental.ending(run.report, false);
    parts.input.close();
    run.report.abandon();
    run.console.finish();
    std::fprintf(stderr, "Talmor: %s is damaged (%s); nothing was written\n", damaged.path.c_str(),
                 damaged.reason.c_str());
    status = kStatusFailed;
  } catch (const ProgramEnd& end) {
    run.reportRestored = run.incremental.ending(run.report, false);
    parts.input.close();
    run.report.closeQuietly();
    status = end.status;
  } catch (const Failure& failure) {
    parts.input.close();
    ErrorReport::handle(run, failure.code);
    status = kStatusFailed;
  }
  run.outputLock.release();
  run.console.finish();
  if (status == kStatusCompleted && run.jsonAfterWindow) {
    TextOutput file;
    try {
      file.attachStandardOutput();
      writeJson(run, parts, file);
      file.close();
    } catch (const Failure&) {
      std::fprintf(stderr, "Talmor: cannot write standard output: %s\n",
                   std::strerror(file.lastError()));
      status = kStatusFailed;
    } catch (const Aborted&) {
      status = kStatusAborted;
    }
  }
  // A log of which not one line was binkd's (the other mailer's, say):
  // the outputs are those of an empty log, and the user is told why.
  if (status == kStatusCompleted && !parts.stats.anyDate && parts.stats.unreadable > 0) {
    std::fprintf(stderr, "%s\n", notUnderstoodLine(hostPath(run.paths.inputLogPath), "a binkd log").c_str());
  }
  if (status == kStatusCompleted && run.jsonReaderGone) status = kStatusOutputClosed;
  return status;
}

std::string BinkdRun::notUnderstoodLine(const std::string& log, std::string_view kind) {
  return "Talmor: no line of " + log + " was understood as " + std::string(kind);
}

}  // namespace talmor
