/*
 * Puts the given text in a temporary file, opens the reader on it and collects the remaining lines
 * on request.
 */
#include "support/log_harness.h"

namespace talmor {

LogHarness::LogHarness(std::string_view log, std::uint64_t from) {
  directory.writeFile("LOG", log);
  reader.open(directory.path("LOG"), openFiles, from);
}

// Starts where the reader stands, so lines already taken with next() are absent.
std::vector<std::string> LogHarness::readAll() {
  std::vector<std::string> texts;
  while (!reader.atEnd()) {
    reader.next();
    texts.emplace_back(reader.line().text());
  }
  return texts;
}

}  // namespace talmor
