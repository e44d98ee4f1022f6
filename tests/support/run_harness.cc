#include "support/run_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/driver.h"

namespace talmor {

RunHarness::RunHarness() {
  char pattern[] = "/tmp/talmor-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  directory = pattern;
  run.environment = {"PATH=/usr/bin", "FD=" + directory};
}

RunHarness::~RunHarness() {
  run.reader.close();
  run.report.closeQuietly();
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

std::string RunHarness::path(std::string_view name) const {
  return directory + "/" + std::string(name);
}

void RunHarness::writeFile(std::string_view name, std::string_view content) const {
  std::ofstream out(path(name), std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string RunHarness::readFile(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool RunHarness::fileExists(std::string_view name) const {
  return std::filesystem::exists(path(name));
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
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  return text;
}

}  // namespace talmor
