// FileFixture: a temporary directory for the tests of the file layer, with
// helpers to put, get and read files in it.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "failure/run_end.h"
#include "platform/input_file.h"
#include "platform/open_files.h"

namespace talmor {

// gtest makes a new fixture for each test, so no test sees another's files or another's openFiles.
class FileFixture : public testing::Test {
 protected:
  FileFixture() {
    char pattern[] = "/tmp/talmor-files-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  ~FileFixture() override {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // The name may hold subdirectories: for "a/b.txt" the directory a is made first. An existing
  // file is replaced.
  void put(const std::string& name, std::string_view content) {
    const std::filesystem::path path = dir + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Overwrites LOG on each call. A small bufferSize lets a test place line ends and long lines
  // across the edges of the buffer.
  std::vector<std::string> lines(std::string_view content,
                                 std::size_t bufferSize = InputFile::kDefaultBufferSize) {
    put("LOG", content);
    InputFile input(bufferSize);
    input.open(dir + "/LOG", openFiles);
    std::vector<std::string> read;
    while (!input.atEnd()) read.emplace_back(input.nextLine());
    return read;
  }
  // The failure code of an action, 0 when it succeeds.
  template <typename Action>
  static int codeOf(Action&& action) {
    // Only a Failure is turned into a code; any other exception passes through and fails the test.
    try {
      action();
    } catch (const Failure& failure) {
      return failure.code;
    }
    return 0;
  }

  std::string dir;
  OpenFiles openFiles;
};

}  // namespace talmor
