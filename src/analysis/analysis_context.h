// AnalysisContext: what the analysis of the log works with, and nothing
// more: the records it changes (AnalysisState), the reader it takes lines
// from, the report it writes, the window view it shows figures and
// messages on, and the alert of the error pause. The driver's run owns all
// of them and composes the context once.
#pragma once

#include <string>

#include "analysis/analysis_state.h"
#include "log/line_words.h"
#include "analysis/line_steps.h"

namespace talmor {

class ErrorPause;
class TextOutput;
class WindowView;

struct AnalysisContext {
  AnalysisContext(AnalysisState& state, Reader& readerIn, TextOutput& reportIn,
                  WindowView& viewIn, ErrorPause& pauseIn)
      : stats(state.stats),
        identity(state.identity),
        call(state.call),
        logClock(state.logClock),
        connectText(state.connectText),
        reader(readerIn),
        report(reportIn),
        view(viewIn),
        pause(pauseIn) {}
  AnalysisContext(const AnalysisContext&) = delete;
  AnalysisContext& operator=(const AnalysisContext&) = delete;

  Statistics& stats;
  RemoteIdentity& identity;
  CallState& call;
  LogClock& logClock;
  std::string& connectText;
  Reader& reader;
  TextOutput& report;
  WindowView& view;
  ErrorPause& pause;

  // The current line of the reader.
  LineWords& line() { return reader.line(); }
};

}  // namespace talmor
