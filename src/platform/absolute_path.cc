#include "platform/absolute_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talmor {
namespace {

// Whether `path` is absolute and free of "." and ".." components.
bool isPlainAbsolute(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  std::size_t at = 1;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(at, end - at);
    if (component == "." || component == "..") return false;
    at = end + 1;
  }
  return true;
}

bool sameDirectoryAsHere(const std::string& path) {
  struct stat there;
  struct stat here;
  return ::stat(path.c_str(), &there) == 0 && ::stat(".", &here) == 0 &&
         there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

std::optional<std::string> currentDirectory(std::string_view logicalDirectory) {
  if (isPlainAbsolute(logicalDirectory)) {
    const std::string logical(logicalDirectory);
    if (sameDirectoryAsHere(logical)) return logical;
  }
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool isLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

std::optional<std::string> absolutePath(std::string_view host, std::string_view logicalDirectory) {
  std::string joined;
  if (host.empty() || host[0] != '/') {
    const std::optional<std::string> here = currentDirectory(logicalDirectory);
    if (!here) return std::nullopt;
    joined = *here + "/";
  }
  joined.append(host);

  // The components, each kept with the length of the path before it, so
  // that a ".." can take the last one away.
  std::string result;
  std::vector<std::size_t> starts;  // where each kept component's "/" is
  std::size_t at = 0;
  while (at <= joined.size()) {
    std::size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string_view component = std::string_view(joined).substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (starts.empty()) continue;  // the root's parent is the root
      // A ".." kept after a link stays; one after a ".." kept stays too.
      const std::string_view last = std::string_view(result).substr(starts.back() + 1);
      if (last != ".." && !isLink(result)) {
        result.resize(starts.back());
        starts.pop_back();
        continue;
      }
    }
    starts.push_back(result.size());
    result += '/';
    result += component;
  }
  if (result.empty()) result = "/";
  return result;
}

}  // namespace talmor
