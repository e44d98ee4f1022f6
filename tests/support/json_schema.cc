/*
 * Checks JSON documents by running a Python script through the shell and turning its exit status
 * and output into a gtest result. The three entry points form a chain: matchesSchema puts its text
 * in a temporary file and calls fileMatchesSchema, which calls filesMatchSchema with one path.
 */
#include "support/json_schema.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/whole_files.h"

namespace talmor {
namespace {

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single-quoted shell string cannot hold a quote, so it is closed, an escaped quote added,
      // and reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace

testing::AssertionResult filesMatchSchema(const std::vector<std::string>& paths) {
  if (paths.empty()) return testing::AssertionSuccess();
  std::string command = quoted(TALMOR_PYTHON) + " " +
                        quoted(std::string(TALMOR_SOURCE_DIR) +
                               "/tests/support/check_json_schema.py") +
                        " " + quoted(std::string(TALMOR_SOURCE_DIR) + "/doc/talmor.schema.json");
  for (const std::string& path : paths) command += " " + quoted(path);
  // Joins standard error to the pipe, so that a Python traceback also reaches the failure message.
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return testing::AssertionFailure() << "cannot run " << command;
  std::string said;
  char buffer[4096];
  // Reads to the end before pclose, so that the checker never writes into a closed pipe.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    said.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
  // The status shown is the raw wait status: on Linux an exit with 1 appears as 256.
  return testing::AssertionFailure() << (paths.size() == 1 ? "the document " + paths[0]
                                                           : std::string("a document"))
                                     << " does not match the schema (status " << status
                                     << "):\n" << said;
}

testing::AssertionResult fileMatchesSchema(const std::string& path) {
  return filesMatchSchema({path});
}

testing::AssertionResult matchesSchema(std::string_view document) {
  char pattern[] = "/tmp/talmor-document-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  writeWholeFile(pattern, document);
  testing::AssertionResult result = fileMatchesSchema(pattern);
  ::unlink(pattern);
  return result;
}

}  // namespace talmor
