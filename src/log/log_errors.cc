/*
 * Handles one line at a time: its mark and the call state decide whether it is an error, a note or
 * neither. The report is written before the screen is touched, and both kinds end in the same
 * display and alert.
 */
#include "log/log_errors.h"

#include "analysis/statistics.h"
#include "app/run_context.h"
#include "screen/error_pause.h"

namespace talmor {
namespace {

// Counter cell, status row and alert, shared by error and note lines.
void showAndAlert(Run& run) {
  TextScreen& screen = run.screen;
  const LineWords& line = run.line();
  screen.setColour(12, 0);
  Statistics::writeCount(screen, cells::kOtherErrors, run.stats.otherErrors, "###");
  screen.locate(24, 1);
  screen.repeat(' ', 80);
  screen.locate(24, 1);
  screen.write(run.logClock.currentDate);
  screen.write(" ");
  screen.write(line.chars(1, 65));
  // Comes last because Esc at the pause throws Aborted; count, report and row 24 are done by then.
  ErrorPause::alert(screen, run.console, run.options.pauseFlag,
                    run.options.beepFlag);
}

}  // namespace

void LogErrors::handle(Run& run) {
  const LineWords& line = run.line();
  const std::string_view mark = line.word(1);
  if (mark.size() != 1) return;
  TextOutput& report = run.report;

  // With inCall at -1 an error line matches neither test and leaves no trace here.
  if ((mark == "!" || mark == "?") && run.call.inCall != -1) {
    run.stats.otherErrors += 1;
    report.endLine();
    report.write(line.chars(1, 12));
    report.write("  ERROR: ");
    report.writeLine(line.from(13));
    showAndAlert(run);
    return;
  }

  if (mark == "%" && line.word(3) != "FREQ:") {
    run.stats.otherErrors += 1;
    if (run.call.inCall != 0) {
      // Blanks replace the line's first 12 characters, keeping "Note:" in the same column.
      report.write("               Note: ");
    } else {
      report.write(line.chars(1, 12));
      report.write("   Note: ");
    }
    report.writeLine(line.from(13));
    showAndAlert(run);
  }
}

}  // namespace talmor
