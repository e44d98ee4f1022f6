// Run: every run-wide record of one run of the program, owned in one place
// and handed by reference to each step. Nothing here is global.
#pragma once

#include <string>
#include <vector>

#include "analysis/remote_identity.h"
#include "analysis/statistics.h"
#include "app/call_state.h"
#include "app/mailer_paths.h"
#include "app/options.h"
#include "log/live_window.h"
#include "log/log_clock.h"
#include "log/log_reader.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "screen/text_screen.h"

namespace talmor {

inline constexpr const char* kVersionText = "2.11";
inline constexpr const char* kMakerName = "Jorin Vask";
inline constexpr const char* kMakerFidoAddress = "9:999/99";
inline constexpr const char* kMakerEmail = "vask@example.com";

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

  Options options;
  MailerPaths paths;
  OpenFiles openFiles;
  TextOutput report;  // the session report

  LogReader reader;  // owns the log file, LineWords and the line counter
  LiveWindow window;
  LogClock logClock;
  Statistics stats;
  RemoteIdentity identity;
  std::string connectText;
  CallState call;
  bool linePending = false;

  LineWords& line() { return reader.line(); }
  // Sets the default colours of the reading, 2 on 0.
  void defaultColour() { screen.setColour(2, 0); }
};

}  // namespace talmor
