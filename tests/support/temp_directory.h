// TempDirectory: a directory of its own for a test, under /tmp, removed with
// everything in it when the object goes. Its files are written, read and
// looked for by name.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

class TempDirectory {
 public:
  // Makes the directory; throws std::runtime_error when none can be made.
  TempDirectory();
  // Removes the directory and all in it (errors ignored).
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // The directory's host path, without a "/" at its end.
  const std::string& path() const { return path_; }
  // The host path of `name` in the directory.
  std::string path(std::string_view name) const;
  // Replaces the file `name` with `content`.
  void writeFile(std::string_view name, std::string_view content) const;
  // The bytes of the file `name`; empty when it cannot be read.
  std::string readFile(std::string_view name) const;
  bool fileExists(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace talmor
