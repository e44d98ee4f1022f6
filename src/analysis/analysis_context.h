// AnalysisContext: what the analysis of the log works with, and nothing
// more: the records it changes (AnalysisState, held in the context itself,
// so that the analyses reach each figure without a further indirection),
// the reader it takes lines from, the report it writes, the window view it
// shows figures and messages on, and the alert of the error pause. The
// driver's run owns the context and everything it refers to.
#pragma once

#include <string>

#include "analysis/analysis_state.h"
#include "log/line_words.h"
#include "analysis/line_steps.h"

namespace talmor {

class ErrorPause;
class NodeTable;
class TextOutput;
class WindowView;

struct AnalysisContext : AnalysisState {
  AnalysisContext(Reader& readerIn, TextOutput& reportIn, WindowView& viewIn,
                  ErrorPause& pauseIn)
      : reader(readerIn), report(reportIn), view(viewIn), pause(pauseIn) {}
  AnalysisContext(const AnalysisContext&) = delete;
  AnalysisContext& operator=(const AnalysisContext&) = delete;

  // The state as one record (what a saved reading holds of the analysis).
  AnalysisState& state() { return *this; }

  Reader& reader;
  TextOutput& report;
  WindowView& view;
  ErrorPause& pause;
  // Where the call analyses report what each mail session was (see
  // node_table.h), while the run keeps a node table; null otherwise.
  NodeTable* nodes = nullptr;

  // The current line of the reader.
  LineWords& line() { return reader.line(); }
};

}  // namespace talmor
