/*
 * Makes a uniquely named directory, serves its files by name and removes the whole tree at the
 * end. The file methods all build their host path through path(name).
 */
#include "support/temp_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace talmor {

TempDirectory::TempDirectory() {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char pattern[] = "/tmp/talmor-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDirectory::path(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

// Makes no directories: for a name such as "units/a" the directory units must already exist.
void TempDirectory::writeFile(std::string_view name, std::string_view content) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDirectory::readFile(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDirectory::fileExists(std::string_view name) const {
  // An error while looking counts as not existing, rather than throwing.
  std::error_code ignored;
  return std::filesystem::exists(path(name), ignored);
}

}  // namespace talmor
