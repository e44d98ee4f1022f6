// AnalysisHarness: the analysis of a log given as a string, for the tests
// of the analysis layer, without a run of the program: the records an
// analysis works with (AnalysisContext and its state), the program's
// reader with its steps for every line, the window view over a screen in
// memory, the error pause with a scripted console, and the report in a
// temporary directory that report() reads back.
//
// openLog() puts the log in the directory as FD.LOG, opens it and creates
// the report TALMOR.LOG; nothing is drawn and no header is written, so the
// screen and the report hold only what the analysis under test made.
#pragma once

#include <string>
#include <string_view>

#include "analysis/analysis_context.h"
#include "analysis/analysis_state.h"
#include "analysis/line_steps.h"
#include "analysis/log_errors.h"
#include "log/line_words.h"
#include "nodes/session_listener.h"
#include "platform/open_files.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/error_pause.h"
#include "screen/window_view.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace talmor {

class AnalysisHarness {
 public:
  AnalysisHarness() = default;
  // Closes the log and drops the report.
  ~AnalysisHarness();
  AnalysisHarness(const AnalysisHarness&) = delete;
  AnalysisHarness& operator=(const AnalysisHarness&) = delete;

  // Writes `log` as FD.LOG, opens it and creates the report TALMOR.LOG.
  // Throws Failure as the reader's open and the report's create do.
  void openLog(std::string_view log);
  // Reads the next line through the reader (with its steps).
  void next() { reader.next(); }
  // The report as written so far (the buffer is flushed first).
  std::string report();
  // The characters of row r, columns from..to.
  std::string rowText(int row, int from = 1, int to = 80);
  // The reader's current line.
  LineWords& line() { return reader.line(); }

  TempDirectory directory;
  TextScreen screen;
  ScriptedConsole console;
  OpenFiles openFiles;
  TextOutput reportFile;
  // The options the error pause takes (both on, as without /NB and /NP).
  int pauseFlag = 1;
  int beepFlag = 1;
  WindowView view{screen};
  ErrorPause pause{view, console, pauseFlag, beepFlag};
  // The analysis reports its sessions to a listener that keeps nothing
  // until a test gives it its own (analysis.reportSessionsTo).
  IgnoredSessions ignoredSessions;
  AnalysisContext analysis{reader, reportFile, view, pause, ignoredSessions};
  AnalysisState& state = analysis.state();
  Reader reader{console, view, analysis.logClock,
                LogErrors(reportFile, analysis.figures, analysis.call, analysis.logClock)};
};

}  // namespace talmor
