// sameFile: whether two descriptors or paths stand for one file (the same
// device and inode), links followed. Used wherever the run must not let one
// of its files take the place of another (the log, the report, the lock
// file, the state file).
#pragma once

#include <string>

namespace talmor {

// True when both can be looked at and are one file; false when either
// cannot (a closed descriptor, nothing at a path). Never throws.
bool sameFile(int a, int b);
bool sameFile(int fd, const std::string& path);
bool sameFile(const std::string& a, const std::string& b);

}  // namespace talmor
