// AnalysisContext: what the analysis of the log works with, and nothing
// more: the records it changes (AnalysisState, held in the context itself,
// so that the analyses reach each figure without a further indirection),
// the reader it takes lines from, the report it writes, the window view it
// shows figures and messages on, the alert of the error pause, and the
// listener it reports each mail session to. The driver's run owns the
// context and everything it refers to.
#pragma once

#include <string>

#include "analysis/analysis_state.h"
#include "analysis/figure_ops.h"
#include "log/line_words.h"
#include "analysis/line_steps.h"
#include "nodes/session_listener.h"

namespace talmor {

class ErrorPause;
class TextOutput;
class WindowView;

struct AnalysisContext : AnalysisState {
  AnalysisContext(Reader& readerIn, TextOutput& reportIn, WindowView& viewIn,
                  ErrorPause& pauseIn, SessionListener& sessionsIn)
      : reader(readerIn),
        report(reportIn),
        view(viewIn),
        pause(pauseIn),
        figures(stats, viewIn, pauseIn, sessionsIn),
        sessions_(&sessionsIn) {}
  AnalysisContext(const AnalysisContext&) = delete;
  AnalysisContext& operator=(const AnalysisContext&) = delete;

  // The state as one record (what a saved reading holds of the analysis).
  AnalysisState& state() { return *this; }

  Reader& reader;
  TextOutput& report;
  WindowView& view;
  ErrorPause& pause;
  // Every change of the statistics and every figure, message and alert
  // shown go through it.
  FigureOps figures;

  // The current line of the reader.
  LineWords& line() { return reader.line(); }

  // Where the call analyses report what each mail session was (see
  // session_listener.h): the run's node table while it keeps one, a
  // listener that keeps nothing otherwise.
  SessionListener& sessions() { return *sessions_; }
  // From now on the sessions are reported to `listener` (which outlives
  // the context).
  void reportSessionsTo(SessionListener& listener) {
    sessions_ = &listener;
    figures.reportSessionsTo(listener);
  }

 private:
  SessionListener* sessions_;
};

}  // namespace talmor
