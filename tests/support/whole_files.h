// Whole files read and written in one go, for tests that compare the
// outputs of runs byte for byte.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace talmor {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file at `path` with `bytes` (following a link there).
inline void writeWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace talmor
