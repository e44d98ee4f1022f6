/*
 * Resolves a path one component at a time, looking each one up beneath the part already resolved,
 * so the answer depends on what is on disk at the time of the call. A component is tried under its
 * exact name first, and its directory is read only when that fails. After the first miss the
 * remaining names are copied rather than looked up. The error half is a fixed table from errno to
 * failure code, with one refinement: for ENOENT the parent directory is examined to tell a missing
 * file from a missing path.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "failure/run_end.h"
#include "platform/path_parts.h"

namespace talmor {
namespace {

// Only the ASCII letters fold, whatever the locale; bytes from 0x80 up must be equal, so accented
// letters in UTF-8 stay case-sensitive.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// With lstat a symbolic link counts as present even when its target is missing, so the link's own
// name is kept.
bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that matches `name` without regard to case, the
// first in byte order; empty when there is none.
std::string caseInsensitiveMatch(const std::string& directory,
                                 std::string_view name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    // Keeping the smallest name makes the result independent of the order readdir gives: for
    // FD.LOG, "Fd.log" beats "fd.log" because 'F' is 70 and 'f' is 102.
    if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best.assign(candidate);
    }
  }
  ::closedir(dir);
  return best;
}
}  // namespace

std::string hostPath(std::string_view dosPath, std::string_view typedPath) {
  // Both spellings are cut at the same offsets below, so a different length would pair the wrong
  // letters or run past the end.
  if (typedPath.size() != dosPath.size()) typedPath = dosPath;
  std::string result;
  std::size_t i = 0;
  if (!dosPath.empty() && (dosPath[0] == '/' || dosPath[0] == '\\')) {
    result.push_back('/');
    i = 1;
  }
  bool first = true;
  // A component found under no spelling has nothing below it: the rest of
  // the path is taken as typed, without a look at the file system.
  bool looking = true;
  // At i == size the component is empty and is skipped, which is how "" and a trailing separator
  // end; i then becomes size + 1 and stops the loop.
  while (i <= dosPath.size()) {
    std::size_t end = dosPath.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = dosPath.size();
    const std::string_view component = dosPath.substr(i, end - i);
    const std::string_view typed = typedPath.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    if (!first && result != "/") result += '/';
    first = false;
    const std::size_t nameAt = result.size();
    // Dot components are copied even after a miss and never folded away, since ".." after a
    // symbolic link need not lead back to the directory named before it.
    if (component == "." || component == "..") {
      result += component;
      continue;
    }
    if (looking) {
      result += component;
      if (exists(result)) continue;
      const std::string directory = nameAt == 0 ? "." : result.substr(0, nameAt);
      const std::string match = caseInsensitiveMatch(directory, component);
      // Takes back the name just tried but leaves the separator before it, so the match or the
      // typed name can follow directly.
      result.resize(nameAt);
      if (!match.empty()) {
        result += match;
        continue;
      }
      looking = false;
    }
    result += typed;
  }
  return result;
}

int failureCodeForErrno(int error) {
  switch (error) {
    case ENOENT:
      return kCodeFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kCodePathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return kCodeBadFileName;
    case EISDIR:
      return kCodePathFileAccess;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kCodePermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kCodeDiskFull;
    case EMFILE:
    case ENFILE:
      return kCodeTooManyFiles;
    case ENOMEM:
      return kCodeOutOfMemory;
    case ENOMEDIUM:
      return kCodeDiskNotReady;
    default:
      return kCodeDeviceIo;
  }
}

int openFailureCode(const std::string& host, int error) {
  if (error != ENOENT) return failureCodeForErrno(error);
  // A bare name or one in the root: the file itself is missing.
  const std::string parent = directoryOf(host);
  if (parent == "." || parent == "/") return kCodeFileNotFound;
  struct stat info;
  // stat follows links, so a parent that is a link to a directory counts as present, and one whose
  // target is gone gives path not found.
  if (::stat(parent.c_str(), &info) != 0) return kCodePathNotFound;
  return kCodeFileNotFound;
}

}  // namespace talmor
