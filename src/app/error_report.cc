#include "app/error_report.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string_view>

#include "app/driver.h"
#include "app/run_context.h"
#include "failure/run_end.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "screen/number_format.h"

namespace talmor {
namespace {

constexpr std::string_view kErrorFileName = "TALMOR.ERR";
// A log line longer than this is shown cut, with "..." after it: a damaged
// log may hold a "line" of megabytes, which the report is no place for.
constexpr std::size_t kShownLineLength = 1000;
constexpr std::string_view kCheckAdvice =
    "Please check command line switches and FD environment variable.";
// binkd's log is found by /LOG= (or where Debian keeps it), not by FD.
constexpr std::string_view kBinkdCheckAdvice =
    "Please check command line switches and the binkd log's path (/LOG=).";

// The values of the run that the messages show, read once.
struct Shown {
  std::string dateLine;
  std::string logDirLine;
  std::string switchesLine;
  std::string inputLine;
  std::string outputLine;
};

Shown shownValues(Run& run) {
  Shown shown;
  shown.dateLine = "          Date: " + run.reportDate + "  " + run.clock.time();
  shown.logDirLine = "    FD Log Dir: " + run.paths.mailerDirectoryText;
  shown.switchesLine = "      Switches: " + run.options.commandLine;
  shown.inputLine = "     Input Log: " + run.paths.inputLogPath;
  if (run.options.binkd) {
    // The log as the user named it (or binkd's own place without /LOG=),
    // and its directory, where the outputs go; no FD is read.
    const std::string& log =
        run.options.logNameTyped.empty() ? run.options.logName : run.options.logNameTyped;
    const std::size_t slash = log.find_last_of("/\\");
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0                ? std::string("/")
                                                              : log.substr(0, slash);
    shown.logDirLine = "       Log Dir: " + directory;
    shown.inputLine = "     Input Log: " + log;
  }
  shown.outputLine = "   Output File: " + run.paths.reportPath;
  return shown;
}

std::string number(double value) { return plainNumber(value); }

std::string shownLogLine(std::string_view text) {
  if (text.size() <= kShownLineLength) return std::string(text);
  return std::string(text.substr(0, kShownLineLength)) + "...";
}

std::string freeLine(std::string_view start, const MemoryFigures& memory) {
  return std::string(start) + number(memory.freeString) +
         "b  Free non-string array =" + number(memory.freeData) +
         "b  Free stack =" + number(memory.freeStack);
}

std::string fidoNetLine() {
  return std::string(37, ' ') + "FidoNet  " + kMakerFidoAddress;
}

std::string internetLine() {
  return std::string(37, ' ') + "Internet " + kMakerEmail;
}

// Writes the error report file; on failure hands the console the notice.
// The file holds a line of the log: it is made no more readable than the
// log is. A stop signal while it is written (to a descriptor that takes
// nothing, say) leaves the file as far as it got.
void writeErrorFile(Run& run, const std::vector<std::string>& lines) {
  const std::string path = run.paths.mailerDirectory + std::string(kErrorFileName);
  TextOutput file;
  struct stat log;
  if (run.reader.logDescriptor() >= 0 && ::fstat(run.reader.logDescriptor(), &log) == 0) {
    file.limitPermissions(log.st_mode & 0666);
  }
  try {
    file.create(path, run.openFiles);
    for (const std::string& line : lines) file.writeLine(line);
    file.close();
  } catch (const Failure&) {
    const std::string reason = file.lastErrorText();
    file.closeQuietly();
    run.console.notice("Talmor: cannot write " + path + ": " + reason);
  } catch (const Aborted&) {
    file.abandon();
    run.console.notice("Talmor: cannot write " + path + ": stopped by " +
                       std::string(stopSignalName()));
  }
}

// Puts the report in place when it holds the whole run, else drops it
// (which also gives its room back for TALMOR.ERR on a full disk). Returns
// the notice that says which report is there now, empty when the new one
// is.
std::string endReport(Run& run) {
  TextOutput& report = run.report;
  run.reportRestored = run.incremental.ending(run.report, false) || run.reportRestored;
  if (run.reportRestored) return "Talmor: the previous report " + report.hostName() + " was kept";
  if (report.isOpen()) {
    if (run.reportComplete) {
      report.closeQuietly();
    } else {
      report.abandon();
    }
  }
  if (!report.dropped()) return {};
  return report.hadFile() ? "Talmor: the previous report " + report.hostName() + " was kept"
                          : "Talmor: no report was written to " + report.hostName();
}

void show(Run& run, int code) {
  TextScreen& screen = run.screen;
  screen.setColour(run.savedForeground, run.savedBackground);
  screen.clear();
  auto line = [&](std::string_view text) {
    screen.write(text);
    screen.lineEnd();
    run.console.messageLine(text, MessageStream::Err);
  };
  const FailureKind kind = ErrorReport::kindOf(code);
  if (kind == FailureKind::DiskNotReady) {
    line("Oh No! The Disk drive was not ready!");
    return;
  }
  const Shown shown = shownValues(run);
  // The date, the log directory, the switches and both paths, as the
  // not-found and the unexpected screens show them.
  auto settingLines = [&]() {
    line(shown.dateLine);
    line(shown.logDirLine);
    line(shown.switchesLine);
    line(shown.inputLine);
    line(shown.outputLine);
  };
  if (kind == FailureKind::InvalidName) {
    line("Oh No! An Invalid file name has been supplied!");
    line("");
    line(run.options.binkd ? kBinkdCheckAdvice : kCheckAdvice);
    line("");
    line(shown.dateLine);
    line("");
    line(" Error Message: " + run.paths.mailerDirectoryText);
    line("");
    line(shown.switchesLine);
    line(shown.inputLine);
    line(shown.outputLine);
    return;
  }
  if (kind == FailureKind::NotFound) {
    line("Oh No! The File or path was not found!");
    line("");
    line(run.options.binkd ? kBinkdCheckAdvice : kCheckAdvice);
    line("");
    settingLines();
    return;
  }

  const std::string heading = "Oh No! An Unexpected Error has occured!!";
  const std::string codeLine =
      "Error Code:" + number(code) + "occured on processing Log line" +
      number(static_cast<double>(Driver::logLineNumber(run))) + ":";
  const std::string logLine = shownLogLine(run.line().text());
  const MemoryFigures memory = readMemoryFigures();
  const std::string reportTo =
      std::string("       Please Report this error to:  ") + kMakerName;

  line(heading);
  line("");
  line(codeLine);
  line(logLine);
  line("");
  settingLines();
  line("");
  line(freeLine(" Free  String =", memory));
  line("");
  line(reportTo);
  line(fidoNetLine());
  line(internetLine());
  line("");
  line("This information will be found in file '" + run.paths.mailerDirectory +
       std::string(kErrorFileName) + "'");
  line("So that you can easily post it to me. ");
  line("If you can, can you please send the Log file you are processing too.      ");
  line("");
  line(" TA! :)");

  writeErrorFile(run, {heading,
                       "",
                       codeLine,
                       logLine,
                       "",
                       shown.dateLine,
                       shown.logDirLine,
                       shown.switchesLine,
                       shown.inputLine,
                       shown.outputLine,
                       "",
                       freeLine(" Free String =", memory),
                       "",
                       reportTo + " ",
                       fidoNetLine(),
                       internetLine(),
                       "",
                       "* If you can please send the Log file you are processing.",
                       ""});
}

}  // namespace

FailureKind ErrorReport::kindOf(int code) {
  switch (code) {
    case kCodeBadFileName:
    case kCodePathFileAccess:
      return FailureKind::InvalidName;
    case kCodeDiskNotReady:
      return FailureKind::DiskNotReady;
    case kCodeFileNotFound:
    case kCodePathNotFound:
      return FailureKind::NotFound;
    default:
      return FailureKind::Unexpected;
  }
}

void ErrorReport::handle(Run& run, int code) {
  const std::string reportNotice = endReport(run);
  // A failure while the handler runs is not handled again: the run ends.
  try {
    show(run, code);
  } catch (const Failure&) {
  } catch (const Aborted&) {  // a stop signal while a message was written
  } catch (const std::bad_alloc&) {
  }
  run.reader.close();
  if (!reportNotice.empty()) run.console.notice(reportNotice);
}

}  // namespace talmor
