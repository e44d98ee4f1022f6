// MailerDirectory: a mailer directory of its own for a test, in /tmp, with
// a BBS screen directory `bbs` in it; removed with everything in it when
// the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace talmor {

struct MailerDirectory {
  // Throws std::runtime_error when no directory can be made.
  MailerDirectory() {
    char pattern[] = "/tmp/talmor-mailer-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
    std::filesystem::create_directory(path + "/bbs");
  }
  // The directory at `fixed` (for files that name the directory they were
  // made in), made anew: whatever stood there is removed first.
  explicit MailerDirectory(const std::string& fixed) : path(fixed) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path + "/bbs");
  }
  ~MailerDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  MailerDirectory(const MailerDirectory&) = delete;
  MailerDirectory& operator=(const MailerDirectory&) = delete;

  std::string file(const std::string& name) const { return path + "/" + name; }

  std::string path;
};

}  // namespace talmor
