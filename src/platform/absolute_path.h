// absolutePath: a host path as an absolute path spelt as the file system
// has it, for outputs that name the run's files to scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talmor {

// `host` (a host path such as hostPath() makes) as an absolute path: a
// relative one put after the current directory; "." components and
// repeated or trailing slashes dropped; a ".." takes the component before
// it away where that is no symbolic link (after a link, ".." leads to the
// parent of the link's target, so it is kept). Links are not resolved.
// The current directory is `logicalDirectory` (the shell's PWD, which
// keeps the links it was reached through) when that is absolute, holds no
// "." or ".." component and is the same directory as "."; otherwise the
// one getcwd() gives. Nothing when a relative path has no current
// directory to go after (getcwd() fails: the directory was removed).
// Throws nothing but std::bad_alloc.
std::optional<std::string> absolutePath(std::string_view host,
                                        std::string_view logicalDirectory = {});

}  // namespace talmor
