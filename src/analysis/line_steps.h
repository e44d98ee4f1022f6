// LineSteps: what every line read does beyond the reading itself, as the
// reader's listener: the live log rows and the line counter, the error and
// note lines (LogErrors), and the last time stamp.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/log_clock.h"
#include "analysis/log_errors.h"
#include "log/line_words.h"
#include "log/log_reader.h"
#include "log/read_listener.h"
#include "screen/window_view.h"

namespace talmor {

class LineSteps final : public ReadListener {
 public:
  // The view and the clock are the analysis context's; both must outlive
  // the steps. `errors` handles the error and note lines.
  LineSteps(WindowView& view, LogClock& clock, const LogErrors& errors)
      : view_(view), clock_(clock), errors_(errors) {}

  // The line shown in the window and counted; then, unless it is foreign,
  // an error or note line handled (may throw Aborted from the alert,
  // Failure from a report write) and a word 2 that begins with a digit
  // kept as the last time stamp, with its date. Inline: it runs for every
  // line.
  void lineRead(std::int32_t counter, const LineWords& line, bool foreign) override {
    view_.showLineRead(counter, line.text());
    if (foreign) return;
    const std::string_view mark = line.word(1);
    if (mark == "!" || mark == "?" || mark == "%") errors_.handle(line);
    if (clock_.keepTimeStamp(line.word(2)) && clock_.dateMoved) {
      clock_.lastTimeDate = clock_.currentDate;
      clock_.dateMoved = false;
    }
  }
  // The counter shown.
  void lineCounted(std::int32_t counter) override { view_.showLineCount(counter); }
  // " ABORTED!" shown.
  void stopped() override { view_.showAborted(); }

 private:
  WindowView& view_;
  LogClock& clock_;
  LogErrors errors_;
};

// The program's reader: its calls of the steps are direct (LineSteps is
// final) and made in line_steps.cc, where the reader is instantiated.
using Reader = LogReader<LineSteps>;
extern template class LogReader<LineSteps>;

}  // namespace talmor
