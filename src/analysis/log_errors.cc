/*
 * Writes error and note lines into the report, then lets showAndAlert count them, show the dated
 * line and alert. The alert comes last, so a run ended at the pause already has the line in its
 * report.
 */
#include "analysis/log_errors.h"

#include <string_view>

#include "analysis/call_state.h"
#include "analysis/log_clock.h"
#include "analysis/figure_ops.h"
#include "log/line_words.h"
#include "platform/text_output.h"

namespace talmor {

void LogErrors::showAndAlert(const LineWords& line) {
  figures_.errorOrNoteLine();
  figures_.message({clock_.currentDate, " ", line.chars(1, 65)});
  figures_.alert();
}

void LogErrors::handle(const LineWords& line) {
  const std::string_view mark = line.word(1);
  if (mark.size() != 1) return;

  if ((mark == "!" || mark == "?") && call_.inCall != -1) {
    report_.endLine();
    report_.write(line.chars(1, 12));
    report_.write("  ERROR: ");
    // The mark, an 8-character time and the blanks take 12 characters, so the text starts at 13.
    report_.writeLine(line.from(13));
    showAndAlert(line);
    return;
  }

  if (mark == "%" && line.word(3) != "FREQ:") {
    if (call_.inCall != 0) {
      report_.write("               Note: ");
    } else {
      report_.write(line.chars(1, 12));
      report_.write("   Note: ");
    }
    report_.writeLine(line.from(13));
    showAndAlert(line);
  }
}

}  // namespace talmor
