/*
 * Feeds a log to the reader through a real file and reads results back from the report's file and
 * the screen's cells.
 */
#include "support/analysis_harness.h"

#include "support/whole_files.h"

namespace talmor {

AnalysisHarness::~AnalysisHarness() {
  reader.close();
  reportFile.abandon();
}

void AnalysisHarness::openLog(std::string_view log) {
  directory.writeFile("FD.LOG", log);
  reader.open(directory.path("FD.LOG"), openFiles);
  reportFile.create(directory.path("TALMOR.LOG"), openFiles);
}

std::string AnalysisHarness::report() {
  reportFile.flush();
  return readWholeFile(reportFile.writtenSoFarPath());
}

std::string AnalysisHarness::rowText(int row, int from, int to) {
  std::string text;
  // Both ends are included, so 1 to 80 gives 80 characters; from above to gives an empty string.
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  return text;
}

}  // namespace talmor
