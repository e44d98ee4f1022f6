#include "app/binkd_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/driver.h"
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
#include "binkd/binkd_statistics.h"
#include "binkd/log_year.h"
#include "binkd/month_scan.h"
#include "export/node_summary.h"
#include "export/screen_export.h"
#include "failure/run_end.h"
#include "platform/dos_path.h"
#include "platform/input_file.h"
#include "platform/keys.h"
#include "platform/output_lock.h"
#include "platform/product_texts.h"
#include "platform/same_file.h"
#include "platform/signals.h"
#include "binkd/binkd_window.h"
#include "binkd/gz_lines.h"

namespace talmor {
namespace {

constexpr std::string_view kDefaultLog = "/var/log/binkd/binkd";

// What a binkd run keeps beside the run's records.
struct BinkdParts {
  explicit BinkdParts(Run& run) : report(run.report), analysis(stats, run.nodeTable, report) {}

  BinkdStatistics stats;
  BinkdReport report;
  BinkdAnalysis analysis;
  bool yearGiven = false;
  int year = 0;
  InputFile input;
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

void startUp(Run& run, BinkdParts& parts) {
  TextScreen& screen = run.screen;
  screen.clear();
  const std::uint8_t attribute = screen.attrAt(screen.row(), screen.column());
  run.savedForeground = attribute & 7;
  run.savedBackground = (attribute & 112) / 16;
  run.options = Options();
  run.reportDate = Driver::reportDate(run.clock.date());
  run.options.logName = std::string(kDefaultLog);
  LongOptions::take(run.commandTail, &run.typedTail, run.options);
  run.options.commandLine = run.commandTail;
  if (!run.commandTail.empty()) {
    CommandLine::read(run.commandTail, run.options, screen, run.console, run.typedTail);
  }
  CommandLine::checkLongOptions(run.options, screen, run.console, true);
  CommandLine::readReading(run.options, screen, run.console);
  LockWait::take(run);
  // Who the run is, settled before any file is opened.
  RunIdentity::takeUser(run);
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
  const std::size_t separator = log.find_last_of("\\/");
  std::string directory = separator == std::string::npos ? std::string(".") : log.substr(0, separator);
  if (directory.empty()) directory = "/";
  const std::vector<std::string> environment = {"FD=" + directory};
  PathResolver::resolve(run.options, environment, run.paths, screen, run.console);
  RunIdentity::checkPaths(run);
  if (stopRequested()) throw Aborted{};
  BinkdWindow::draw(screen, kVersionText);
  run.view.showStatus(statusLineText(run.paths.inputLogPath, run.paths.reportPath));
  if (stopRequested()) {
    run.view.showAborted();
    throw Aborted{};
  }
  parts.input.open(run.paths.inputLogPath, run.openFiles);
  run.report.create(run.paths.reportPath, run.openFiles, run.paths.reportPathTyped);
  if (run.report.replacing() && !run.outputLock.held() &&
      !sameFile(parts.input.descriptor(),
                run.report.hostDirectory() + "/" + OutputLock::lockName(run.report.fileName()))) {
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
  }
  Driver::writeReportHeader(run);
}

// The lines of one file in turn: a plain file through InputFile, a
// compressed one through GzLines.
class FileLines {
 public:
  FileLines(Run& run, InputFile& plain, std::string hostPath, bool compressed)
      : run_(run), plain_(plain), path_(std::move(hostPath)), compressed_(compressed) {}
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

// The year of a file's first line: from a first look at the months of its
// lines and its modification time (or the year given, for the last file).
int firstYear(Run& run, BinkdParts& parts, const std::string& hostPath, bool compressed,
              bool last) {
  struct stat info {};
  const bool regular = ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const CivilDate modified = localDate(regular ? info.st_mtime : std::time(nullptr));
  if (!regular) {
    // A pipe is read once: its lines count on from the year given, or
    // from this year.
    return parts.yearGiven ? parts.year : modified.year;
  }
  YearScan scan;
  const int fd = compressed ? -1 : ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    try {
      scanMonths(fd, scan);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  } else {
    // Through the reader: a file that cannot be opened fails as it would
    // in the reading proper.
    InputFile plain;
    FileLines look(run, plain, hostPath, compressed);
    look.open();
    int month = 0, day = 0;
    for (std::string_view text; look.next(text);) {
      if (BinkdLine::dateOf(text, month, day)) scan.see(month, day);
    }
    look.close();
  }
  const int lastYear = parts.yearGiven && last ? parts.year : scan.lastYear(modified);
  return scan.firstYear(lastYear);
}

// The rotated predecessors of the log, oldest first: NAME-YYYYMMDD[.gz] by
// their dates, then NAME.N[.gz] from the highest N down.
std::vector<std::pair<std::string, bool>> predecessors(const std::string& hostLog) {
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
  std::vector<std::pair<std::string, bool>> files;
  for (const Found& f : found) files.emplace_back(f.path, f.compressed);
  return files;
}

std::string rowDate(const CivilDate& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d %s %04d", date.day,
                BinkdLine::monthName(date.month).data(), date.year);
  std::string text(buffer);
  text.resize(BinkdWindow::dateColumns().size(), ' ');
  return text;
}

void readLog(Run& run, BinkdParts& parts) {
  std::vector<std::pair<std::string, bool>> files;
  const std::string hostLog = hostPath(run.paths.inputLogPath);
  if (run.options.rotated) files = predecessors(hostLog);
  files.emplace_back(hostLog, false);
  BinkdLine line;
  std::int32_t counter = 0;
  bool firstShown = false;
  auto lastShow = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool last = i + 1 == files.size();
    InputFile predecessor;
    FileLines source(run, last ? parts.input : predecessor, files[i].first, files[i].second);
    YearTrack years;
    years.start(firstYear(run, parts, files[i].first, files[i].second, last));
    source.open();
    for (std::string_view text;;) {
      if (run.console.pollKey() == kEscape) {
        run.view.showAborted();
        throw Aborted{};
      }
      if (!source.next(text)) break;
      if (counter == INT32_MAX) throw Failure{kCodeOverflow};
      ++counter;
      ++parts.stats.lines;
      run.view.showLineRead(counter, text);
      if (BinkdLine::parse(text, line)) {
        const int year = years.yearOf(line.month);
        parts.analysis.line(line, year);
        if (!firstShown) {
          firstShown = true;
          run.view.showFirstDate(rowDate(parts.stats.firstDate));
          run.view.showFirstTime(parts.stats.firstTime);
        }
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

void writeJson(Run& run, const BinkdParts& parts, TextOutput& file) {
  const BinkdJsonFacts facts{.programVersion = kVersionText,
                             .logPath = run.paths.inputLogPath,
                             .reportPath = run.paths.reportPath};
  BinkdJson::write(facts, parts.stats, run.nodeTable, file);
  file.close();
}

void finish(Run& run, BinkdParts& parts) {
  const BinkdStatistics& stats = parts.stats;
  BinkdWindow::show(run.screen, stats, run.nodeTable);
  if (stats.anyDate) run.view.showLastDateTime(rowDate(stats.lastDate), stats.lastTime);
  run.view.showWriting();
  run.report.endLine();
  ScreenExport::writeBoxedText(run.screen, run.report, false);
  run.report.flush();
  run.reportComplete = true;
  ScreenExport::writeScreenFiles(run.screen, run.paths.bbsDirectory, run.options.nodeText,
                                 run.openFiles, &run.outputLock, {}, run.options.waitSeconds,
                                 [&run](const std::string& lockPath) {
                                   run.report.abandon();
                                   endLockWait(run, lockPath);
                                 });
  if (run.options.nodeSummary) {
    const std::string path = NodeSummary::pathFor(run.paths.reportPath);
    const std::string typed = NodeSummary::pathFor(run.paths.reportPathTyped);
    if (runOutputAt(run, path, typed)) throw Failure{kCodeFileAlreadyOpen};
    TextOutput file;
    file.create(path, run.openFiles, typed);
    NodeSummary::write(run.nodeTable, file);
    file.close();
  }
  if (run.options.json) {
    if (run.options.jsonPath == "-" && run.console.interactive()) {
      // Standard output is the window's terminal: after it is given back.
      run.jsonAfterWindow = true;
    } else {
      TextOutput file;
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
  run.report.close();
  run.view.showCompleted();
  run.screen.setColour(run.savedForeground, run.savedBackground);
}

}  // namespace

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
    try {
      startUp(run, parts);
      readLog(run, parts);
      finish(run, parts);
    } catch (const std::bad_alloc&) {
      throw Failure{kCodeOutOfMemory};
    } catch (const std::out_of_range&) {
      throw Failure{kCodeSubscript};
    } catch (const std::length_error&) {
      throw Failure{kCodeOutOfMemory};
    }
  } catch (const Aborted&) {
    const bool reportWritten = run.report.isOpen();
    parts.input.close();
    run.report.closeQuietly();
    status = kStatusAborted;
    if (stopRequested() && !run.console.interactive()) {
      const std::string start = "Talmor: stopped by " + std::string(stopSignalName());
      run.console.notice(reportWritten ? start + "; the report holds the sessions up to there"
                                       : start + " before the log was read; no report was written");
    }
  } catch (const GzDamaged& damaged) {
    // No failure screen: one line that names the file, and nothing of
    // this run in place of the outputs there were.
    parts.input.close();
    run.report.abandon();
    run.console.finish();
    std::fprintf(stderr, "Talmor: %s is damaged (%s); nothing was written\n", damaged.path.c_str(),
                 damaged.reason.c_str());
    status = kStatusFailed;
  } catch (const ProgramEnd& end) {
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
    } catch (const Failure&) {
      std::fprintf(stderr, "Talmor: cannot write standard output: %s\n",
                   std::strerror(file.lastError()));
      status = kStatusFailed;
    } catch (const Aborted&) {
      status = kStatusAborted;
    }
  }
  return status;
}

}  // namespace talmor
