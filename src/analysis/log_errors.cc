#include "analysis/log_errors.h"

#include "analysis/analysis_context.h"
#include "analysis/statistics.h"
#include "screen/error_pause.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

// Counter cell, status row and alert, shared by error and note lines.
void showAndAlert(AnalysisContext& context) {
  WindowView& view = context.view;
  view.useInk(Ink::Error);
  view.showCount(cells::kOtherErrors, context.stats.otherErrors);
  view.showMessage({context.logClock.currentDate, " ", context.line().chars(1, 65)});
  context.pause.alert();
}

}  // namespace

void LogErrors::handle(AnalysisContext& context) {
  const LineWords& line = context.line();
  const std::string_view mark = line.word(1);
  if (mark.size() != 1) return;
  TextOutput& report = context.report;

  if ((mark == "!" || mark == "?") && context.call.inCall != -1) {
    context.stats.otherErrors += 1;
    report.endLine();
    report.write(line.chars(1, 12));
    report.write("  ERROR: ");
    report.writeLine(line.from(13));
    showAndAlert(context);
    return;
  }

  if (mark == "%" && line.word(3) != "FREQ:") {
    context.stats.otherErrors += 1;
    if (context.call.inCall != 0) {
      report.write("               Note: ");
    } else {
      report.write(line.chars(1, 12));
      report.write("   Note: ");
    }
    report.writeLine(line.from(13));
    showAndAlert(context);
  }
}

}  // namespace talmor
