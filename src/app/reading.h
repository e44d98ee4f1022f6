// Reading: what one reading of the log is made of, and nothing of the run
// around it: the reader (its log, its place, the current line), the
// analysis context with the records the analyses change, the window view
// the figures are shown on, the error pause with its flags, the node table
// (kept while the reading reports sessions to it) and the report the
// analyses write (its length is how far the reading has written it). A run
// has one; an incremental run makes a quiet one of its own to read a
// stretch of the log again. The screen, the console, the report and the
// flags belong to whoever makes the reading and must outlive it.
//
// readPasses() is the main loop over it.
#pragma once

#include "analysis/analysis_context.h"
#include "analysis/analysis_state.h"
#include "analysis/clock_steps.h"
#include "analysis/incoming_call.h"
#include "analysis/line_steps.h"
#include "analysis/outgoing_call.h"
#include "log/log_reader.h"
#include "nodes/node_table.h"
#include "nodes/session_listener.h"
#include "platform/console.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/error_pause.h"
#include "screen/window_view.h"

namespace talmor {

struct Reading {
  Reading(TextScreen& screenIn, Console& console, TextOutput& reportIn, int& pauseFlagIn,
          int& beepFlagIn)
      : screen(screenIn),
        report(reportIn),
        pauseFlag(pauseFlagIn),
        beepFlag(beepFlagIn),
        view(screenIn),
        pause(view, console, pauseFlagIn, beepFlagIn),
        analysis(reader, reportIn, view, pause, ignoredSessions),
        reader(console, view, analysis.logClock,
               LogErrors(reportIn, analysis.figures, analysis.call, analysis.logClock)) {}
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  TextScreen& screen;
  TextOutput& report;
  // The error pause's flags (1 on), which a key at a pause may clear.
  int& pauseFlag;
  int& beepFlag;
  WindowView view;
  ErrorPause pause;
  // The analyses report their sessions to a listener that keeps nothing
  // until the reading keeps its node table. The context takes the
  // reader's place before the reader is made.
  IgnoredSessions ignoredSessions;
  AnalysisContext analysis;
  AnalysisState& state = analysis.state();
  Reader reader;
  NodeTable nodeTable;
  // &nodeTable while the reading keeps it; null otherwise.
  NodeTable* nodes = nullptr;

  // The call analyses report their sessions to the node table from now on.
  void keepNodeTable() {
    nodes = &nodeTable;
    analysis.reportSessionsTo(nodeTable);
  }
  bool keepsNodeTable() const { return nodes != nullptr; }
};

// A watch over the passes that keeps nothing: the passes of a run without
// --incremental.
struct NoPassWatch {
  static constexpr bool passStart(Reading&) { return true; }
  static constexpr void reachedEnd(Reading&) {}
};

// The main loop: one pass per line taken, the steps for every line, then
// the analysis the line starts. A call analysis may hand its last line
// back (it belongs to what follows); the steps after it in the same pass
// look at that line too. `watch` is told of each pass that begins with no
// line handed back (watch.passStart(reading), before the pass; false ends
// the reading there) and of the end of the log met at the loop's own test
// with no line handed back (watch.reachedEnd(reading)). Returns at the
// end of the log or when the watch says so; throws what the reader and
// the analyses throw (EndOfLog, Aborted, Failure).
template <class Watch>
void readPasses(Reading& reading, Watch& watch) {
  AnalysisContext& context = reading.analysis;
  Reader& reader = reading.reader;
  for (;;) {
    if (reader.atEnd()) {
      if (!reader.handedBack()) watch.reachedEnd(reading);
      return;
    }
    if (!reader.handedBack() && !watch.passStart(reading)) return;
    context.call.clear();
    reader.take();
    daySeparatorStep(context);
    timeStampStep(context);
    if (context.line().word(3) == "RING") IncomingCall::run(context);
    if (context.line().word(3) == "Calling") OutgoingCall::run(context);
    if (context.line().chars(13, 38) == "Mail received, errorlevel=") {
      tossTiming(context);
    }
  }
}

}  // namespace talmor
