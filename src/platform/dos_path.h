// DOS-style paths mapped to the host, and the host's errors as the
// program's failure codes. Nothing is retried.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

// Maps a path built the DOS way to a host path: "\" and "/" both separate
// components; a component that does not exist under its exact name is
// matched without regard to case against the entries of its directory
// (exact name first, then the first match in byte order). Components that
// match nothing take their letters from typedPath, the same path in the
// user's spelling (ignored unless of the same length), so that a new file
// gets the name typed. Drive letters are kept.
std::string hostPath(std::string_view dosPath, std::string_view typedPath = {});

// The failure code for a host errno value (53, 76, 64, 75, 70, 61, 57, 67,
// 7, and 71 for a drive without its medium).
int failureCodeForErrno(int error);

// The failure code of a failed open of `host`: 53 when the file itself is
// missing, 76 when a directory of its path is, otherwise as
// failureCodeForErrno.
int openFailureCode(const std::string& host, int error);

}  // namespace talmor
