#include "app/driver.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/incoming_call.h"
#include "analysis/number_text.h"
#include "analysis/outgoing_call.h"
#include "app/command_line.h"
#include "app/path_resolver.h"
#include "app/run_context.h"
#include "app/status_line.h"
#include "export/screen_export.h"
#include "failure/error_report.h"
#include "failure/run_end.h"
#include "log/log_clock.h"
#include "platform/signals.h"
#include "screen/processing_window.h"

namespace talmor {
namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                        "May", "Jun", "Jul", "Aug",
                                        "Sep", "Oct", "Nov", "Dec"};

// A stop signal that came during start-up ends the run there, as it does
// at a read: " ABORTED!" once the window is drawn, and Aborted.
void stopPoint(Run& run, bool windowDrawn) {
  if (!stopRequested()) return;
  if (windowDrawn) {
    run.screen.locate(24, 72);
    run.screen.setColour(14, 0);
    run.screen.write(" ABORTED!");
  }
  throw Aborted{};
}

// The line a batch run stopped by a signal leaves on standard error.
std::string stopLine(const Run& run, bool reportWritten) {
  const std::string start = "Talmor: stopped by " + std::string(stopSignalName());
  if (!reportWritten) return start + " before the log was read; no report was written";
  return start + " at log line " + std::to_string(run.reader.lineCounter()) +
         "; the report holds the lines up to there";
}

void startUp(Run& run) {
  TextScreen& screen = run.screen;
  screen.clear();
  const std::uint8_t attribute = screen.attrAt(screen.row(), screen.column());
  run.savedForeground = attribute & 7;
  run.savedBackground = (attribute & 112) / 16;
  run.options = Options();
  run.reportDate = Driver::reportDate(run.clock.date());
  run.options.logName = "FD.LOG";
  // Long options leave the tail before its tokens are read.
  run.options.incremental = CommandLine::takeOption(run.commandTail, "--INCREMENTAL", &run.typedTail);
  run.options.nodeSummary = CommandLine::takeOption(run.commandTail, "--NODES", &run.typedTail);
  run.options.json = CommandLine::takeValueOption(run.commandTail, "--JSON=",
                                                  run.options.jsonPath, &run.typedTail);
  run.options.commandLine = run.commandTail;
  if (!run.commandTail.empty()) {
    CommandLine::read(run.commandTail, run.options, screen, run.console,
                      run.typedTail);
  }
  CommandLine::checkLongOptions(run.options, screen, run.console);
  PathResolver::resolve(run.options, run.environment, run.paths, screen,
                        run.console);
  stopPoint(run, false);
  ProcessingWindow::draw(screen, kVersionText);
  const std::string status =
      statusLineText(run.paths.inputLogPath, run.paths.reportPath);
  screen.locate(25, 80 - static_cast<int>(status.size()));
  screen.setColour(11, 0);
  screen.write(status);
  stopPoint(run, true);
  run.stats = Statistics();
  run.reader.open(run);
  run.report.create(run.paths.reportPath, run.openFiles, run.paths.reportPathTyped);
  Driver::writeReportHeader(run);
}

void mainLoop(Run& run) {
  for (;;) {
    if (run.reader.atEnd(run.screen)) return;
    run.call.clear();
    if (!run.linePending) run.reader.next(run);
    run.linePending = false;
    daySeparatorStep(run);
    timeStampStep(run);
    if (run.line().word(3) == "RING") IncomingCall::run(run);
    if (run.line().word(3) == "Calling") OutgoingCall::run(run);
    if (run.line().chars(13, 38) == "Mail received, errorlevel=") {
      tossTiming(run);
    }
  }
}

void finish(Run& run) {
  TextScreen& screen = run.screen;
  screen.setColour(14, 0);
  screen.locate(23, 45);
  screen.write(run.logClock.currentDate);
  screen.write("  ");
  screen.locate(23, 60);
  if (run.logClock.lastTimeStamp.size() == 7) screen.write("0");
  screen.write(run.logClock.lastTimeStamp);
  screen.locate(24, 69);
  screen.setColour(3, 0);
  screen.write("  Writing...");
  screen.locate(24, 80);
  run.report.endLine();
  ScreenExport::exportScreens(screen, run.report, run.paths.bbsDirectory,
                              run.options.nodeText, run.openFiles);
  run.reader.close();
  run.report.close();
  screen.locate(24, 69);
  screen.setColour(3, 0);
  screen.write("  Completed!");
  screen.setColour(run.savedForeground, run.savedBackground);
}

void closeQuietly(Run& run) {
  run.reader.close();
  run.report.closeQuietly();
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

void Driver::writeReportHeader(Run& run) {
  TextOutput& report = run.report;
  const std::string rule(77, '\xC4');
  report.writeLine("\xDA" + rule + "\xBF");
  std::string title = "\xB3 Talmor Statistics Generator " + std::string(kVersionText);
  title.resize(40, ' ');
  title += std::string(" ") + kMakerName + " " + kMakerFidoAddress + " " +
           kMakerEmail + " \xB3";
  report.writeLine(title);
  report.writeLine("\xC0" + rule + "\xD9");
  std::string produced = " Produced on: " + run.reportDate + " at " +
                         run.clock.time() + " from " + run.paths.inputLogPath;
  if (!run.options.nodeText.empty()) produced += " for Node " + run.options.nodeText;
  report.writeLine(produced);
  report.endLine();
}

int Driver::execute(Run& run) {
  int status = kStatusCompleted;
  try {
    try {
      try {
        startUp(run);
        mainLoop(run);
      } catch (const EndOfLog&) {
      }
      finish(run);
    } catch (const std::bad_alloc&) {
      throw Failure{kCodeOutOfMemory};
    } catch (const std::out_of_range&) {
      throw Failure{kCodeSubscript};
    } catch (const std::length_error&) {
      throw Failure{kCodeOutOfMemory};
    }
  } catch (const Aborted&) {
    const bool reportWritten = run.report.isOpen();
    closeQuietly(run);
    status = kStatusAborted;
    if (stopRequested() && !run.console.interactive()) {
      run.console.notice(stopLine(run, reportWritten));
    }
  } catch (const ProgramEnd& end) {
    closeQuietly(run);
    status = end.status;
  } catch (const Failure& failure) {
    ErrorReport::handle(run, failure.code);
    closeQuietly(run);
    status = kStatusFailed;
  }
  run.console.finish();
  return status;
}

}  // namespace talmor
