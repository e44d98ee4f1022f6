/*
 * Each sameFile overload fills two stat records, by descriptor or path, and one shared comparison
 * decides.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

namespace talmor {
namespace {

// Inode numbers are unique only within one device, so both fields must match.
bool sameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool sameFile(int a, int b) {
  struct stat first;
  struct stat second;
  // The && order keeps sameNode from reading a record that a failed fstat left unset.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && sameNode(first, second);
}

bool sameFile(int fd, const std::string& path) {
  struct stat first;
  struct stat second;
  return ::fstat(fd, &first) == 0 && ::stat(path.c_str(), &second) == 0 &&
         sameNode(first, second);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  // A missing path is unequal even to itself.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         sameNode(first, second);
}

}  // namespace talmor
