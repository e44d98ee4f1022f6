/*
 * Walks a path one component at a time and stops at the first place that a user other than root
 * could change. It keeps the link-free directory reached so far and a queue of names still to
 * come; a link puts its target's names at the head of that queue, so they meet the same checks.
 * Each directory entered is judged by faultOf before a name is looked up in it. A host call that
 * fails ends the walk with no finding.
 */
#include "platform/directory_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>

#include "platform/path_parts.h"

namespace talmor {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool othersMayChange(const struct stat& info) { return (info.st_mode & 022) != 0; }
bool sticky(const struct stat& info) { return (info.st_mode & S_ISVTX) != 0; }

// The fault of a directory gone through, if any.
std::optional<UntrustedPlace> faultOf(const std::string& directory, const struct stat& info) {
  UntrustedPlace place;
  place.directory = directory;
  place.owner = info.st_uid;
  place.group = info.st_gid;
  // The owner comes first because an owner can change the mode at will: uid 1000 with 0755 is a
  // fault. Root's 0775 is one for its group, while 1777 passes here and has its entries judged
  // during the walk.
  if (info.st_uid != 0) {
    place.fault = UntrustedPlace::Fault::ForeignOwner;
    return place;
  }
  if (othersMayChange(info) && !sticky(info)) {
    place.fault = UntrustedPlace::Fault::WritableByOthers;
    place.othersMayWrite = (info.st_mode & S_IWOTH) != 0;
    return place;
  }
  return std::nullopt;
}

void appendComponents(std::deque<std::string>& to, std::string_view path, bool atFront) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  // Empty parts are dropped, so "/a//b/" gives a and b.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (atFront) {
    to.insert(to.begin(), parts.begin(), parts.end());
  } else {
    to.insert(to.end(), parts.begin(), parts.end());
  }
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string parentOf(const std::string& directory) {
  return directory.find('/') == std::string::npos ? "/" : directoryOf(directory);
}

// /proc/<pid>/fd, /proc/self/fd (resolved to the pid) and the like: the
// links there are the descriptors of a process, not paths.
bool isDescriptorDirectory(const std::string& directory) {
  // /proc/12/fd and /proc/12/task/34/fd match; /proc/12/fdinfo does not.
  if (directory.compare(0, 6, "/proc/") != 0) return false;
  const std::size_t slash = directory.find('/', 6);
  if (slash == std::string::npos) return false;
  const std::string_view rest = std::string_view(directory).substr(slash);
  return rest == "/fd" || (rest.starts_with("/task/") && rest.ends_with("/fd"));
}

}  // namespace

std::optional<UntrustedPlace> findUntrustedPlace(const std::string& hostPath, bool followLast) {
  std::string current = "/";
  if (hostPath.empty() || hostPath[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;  // opens fail likewise
    current = cwd;
  }
  struct stat info;
  if (::stat(current.c_str(), &info) != 0) return std::nullopt;
  if (auto fault = faultOf(current, info)) return fault;

  std::deque<std::string> rest;
  appendComponents(rest, hostPath, false);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    if (name == ".") continue;
    if (name == "..") {
      // Cutting the last name off is right only because current holds no links: each link was
      // replaced by its target before this point.
      current = parentOf(current);
      if (::stat(current.c_str(), &info) != 0) return std::nullopt;
      if (auto fault = faultOf(current, info)) return fault;
      continue;
    }
    if (isDescriptorDirectory(current)) return std::nullopt;
    struct stat here;
    if (::stat(current.c_str(), &here) != 0) return std::nullopt;
    const std::string path = joined(current, name);
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;  // nothing (yet) there
    const bool isLink = S_ISLNK(info.st_mode);
    const bool goneThrough = (isLink && (!last || followLast)) || (S_ISDIR(info.st_mode) && !last);
    if (!goneThrough) return std::nullopt;  // the file itself, or an end the open reports
    // This must come before faultOf below: a directory of uid 1000 in /tmp is then reported as an
    // entry of /tmp, and a link, which faultOf never sees, is judged at all.
    if (othersMayChange(here) && sticky(here) && info.st_uid != 0) {
      UntrustedPlace place;
      place.fault = UntrustedPlace::Fault::ForeignEntry;
      place.directory = current;
      place.entry = name;
      place.owner = info.st_uid;
      place.group = info.st_gid;
      return place;
    }
    if (isLink) {
      // Without the count, a link to itself would refill the queue for ever.
      if (++links > kMostLinks) return std::nullopt;  // the kernel gives up too
      char target[PATH_MAX];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      if (n <= 0) return std::nullopt;
      const std::string_view text(target, static_cast<std::size_t>(n));
      if (text[0] == '/') {
        current = "/";
        if (::stat(current.c_str(), &info) != 0) return std::nullopt;
        if (auto fault = faultOf(current, info)) return fault;
      }
      // A relative target starts from the link's own directory, so current stays: for /a/l/f with
      // l naming ../b, the queue becomes .., b, f and leads to /b/f.
      appendComponents(rest, text, true);
      continue;
    }
    if (auto fault = faultOf(path, info)) return fault;
    current = path;
  }
  return std::nullopt;
}

}  // namespace talmor
