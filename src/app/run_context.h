// Run: every run-wide record of one run of the program, owned in one place
// and handed by reference to each step; the analyses get only their part
// of it (AnalysisContext). Nothing here is global.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/incremental.h"
#include "app/mailer_paths.h"
#include "app/options.h"
#include "app/reading.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/output_lock.h"
#include "platform/product_texts.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"

namespace talmor {

struct Run {
  Run(TextScreen& screenIn, Console& consoleIn, const Clock& clockIn)
      : screen(screenIn), console(consoleIn), clock(clockIn) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  TextScreen& screen;
  Console& console;
  const Clock& clock;
  std::vector<std::string> environment;  // NAME=value, in order
  std::string commandTail;               // upper-cased, as evaluated
  std::string typedTail;                 // the same as typed (or empty)

  int savedForeground = 7;
  int savedBackground = 0;
  std::string reportDate;  // DD-Mon-YYYY
  std::string producedAt;  // the run's moment in ISO 8601 form, with the UTC offset

  Options options;
  MailerPaths paths;
  OpenFiles openFiles;
  TextOutput report;  // the session report
  // Set once the report holds the whole run and is in place with the
  // run's other outputs (the BBS screens, the node summary, the JSON
  // document), which are put in place together or not at all.
  bool reportComplete = false;
  // Set when a report changed in place by an incremental run was put back
  // as it was before the run.
  bool reportRestored = false;
  OutputLock outputLock;  // held while this run writes its outputs
  Incremental incremental;  // used with --incremental only

  // The reading (see reading.h): the window as it shows the reading, the
  // alert, the context the analyses work in (with what they change), the
  // reader (its log file, the current line, the line counter and its
  // listener, the steps of every line read) and the node table, kept
  // while --nodes or --json= asks for it (keepNodeTable(); the analyses
  // then report their sessions to it, and `nodes` is &nodeTable, null
  // otherwise). The names below are its parts.
  Reading reading{screen, console, report, options.pauseFlag, options.beepFlag};
  WindowView& view = reading.view;
  ErrorPause& pause = reading.pause;
  AnalysisContext& analysis = reading.analysis;
  AnalysisState& state = reading.state;
  Reader& reader = reading.reader;
  NodeTable& nodeTable = reading.nodeTable;
  NodeTable*& nodes = reading.nodes;

  // The JSON document is for standard output, which is the window's
  // terminal: it is written once the terminal is given back.
  bool jsonAfterWindow = false;
  // The JSON document's output was a pipe whose reader had gone: the run
  // completes quietly and ends with kStatusOutputClosed.
  bool jsonReaderGone = false;
  // With a period that begins on a day: where a full run began to read
  // the log (its lines before that are counted only for a failure text).
  std::optional<std::uint64_t> periodOpenedAt;

  LineWords& line() { return reader.line(); }
  // The run keeps its node table from here on.
  void keepNodeTable() { reading.keepNodeTable(); }
};

}  // namespace talmor
