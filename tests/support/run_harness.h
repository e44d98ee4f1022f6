// RunHarness: a whole run in a temporary mailer directory, for tests.
//
// The clock is fixed at 01-05-1996 12:34:56, the console is scripted, the
// environment holds FD=<temporary directory>. openLog() prepares the run to
// read a log as the driver would (paths, reader, report); execute() runs the
// whole program.
#pragma once

#include <string>
#include <string_view>

#include "app/run_context.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/fixed_clock.h"
#include "support/log_text.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace talmor {

class RunHarness {
 public:
  RunHarness();
  ~RunHarness();
  RunHarness(const RunHarness&) = delete;
  RunHarness& operator=(const RunHarness&) = delete;

  // The host path of a file in the temporary directory.
  std::string path(std::string_view name) const { return files.path(name); }
  void writeFile(std::string_view name, std::string_view content) const {
    files.writeFile(name, content);
  }
  std::string readFile(std::string_view name) const { return files.readFile(name); }
  bool fileExists(std::string_view name) const { return files.fileExists(name); }

  // Writes `log` as FD.LOG, sets the paths (report TALMOR.LOG), opens the
  // log and creates the report, without drawing or writing a header.
  void openLog(std::string_view log);
  // Reads the next line through the reader.
  void next() { run.reader.next(); }
  // The report as written so far (the buffer is flushed first).
  std::string report();

  // Runs the whole program on FD.LOG = `log` with the command tail (upper
  // case, as the host hands it over); returns the exit status.
  int execute(std::string_view log, std::string_view tail = "");

  // The characters of row r, columns from..to.
  std::string rowText(int row, int from = 1, int to = 80);

  TempDirectory files;  // made first, removed last
  TextScreen screen;
  ScriptedConsole console;
  FixedClock clock{"01-05-1996", "12:34:56"};
  Run run{screen, console, clock};
  std::string directory = files.path();
};

}  // namespace talmor
