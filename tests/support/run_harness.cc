/*
 * Sets up a run in a temporary directory and offers two ways to use it: openLog prepares the
 * reader and report for step-by-step tests, while execute writes the log and hands the whole run
 * to the Driver, with no openLog before it.
 */
#include "support/run_harness.h"

#include <fstream>
#include <sstream>

#include "app/driver.h"

namespace talmor {

RunHarness::RunHarness() { run.environment = {"PATH=/usr/bin", "FD=" + directory}; }

RunHarness::~RunHarness() {
  run.reader.close();
  run.report.closeQuietly();
}

void RunHarness::openLog(std::string_view log) {
  writeFile("FD.LOG", log);
  run.paths.mailerDirectory = directory + "/";
  run.paths.mailerDirectoryText = directory;
  run.paths.inputLogPath = path("FD.LOG");
  run.paths.reportPath = path("TALMOR.LOG");
  run.reader.open(run.paths.inputLogPath, run.openFiles);
  run.report.create(run.paths.reportPath, run.openFiles);
}

std::string RunHarness::report() {
  run.report.flush();
  // Reads the path the report names for its unfinished output, not reportPath.
  std::ifstream in(run.report.writtenSoFarPath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunHarness::execute(std::string_view log, std::string_view tail) {
  writeFile("FD.LOG", log);
  run.commandTail = std::string(tail);
  return Driver::execute(run);
}

std::string RunHarness::rowText(int row, int from, int to) {
  std::string text;
  // Both ends count, so 1 to 80 gives 80 characters.
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  return text;
}

}  // namespace talmor
