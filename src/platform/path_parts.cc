/*
 * Each function finds the last separator with one backward search and cuts there; the views
 * returned point into the caller's characters, so those must outlive the result.
 */
#include "platform/path_parts.h"

namespace talmor {

std::string directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at 0 is the root itself, and cutting before it would leave an empty text.
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string_view nameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view directoryPrefixOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::size_t dosNameStartOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace talmor
