// The parts of a path: the directory it names a file in and the file's
// own name. The one place that splits a path at its last separator ("/"
// for a host path, "\\" or "/" for a path the DOS way), so that every
// output, lock and state beside a file agrees on where it is.
// Nothing here touches the file system, allocates (but directoryOf's
// text) or throws but std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

// The directory of `path`: what comes before its last "/", "/" for a name
// in the root, "." for a bare name.
std::string directoryOf(std::string_view path);

// The last part of `path`, after its last "/" (all of it for a bare name;
// empty for a path that ends in "/").
std::string_view nameOf(std::string_view path);

// `path` up to and with its last "/" (empty for a bare name): what a name
// beside it is put after.
std::string_view directoryPrefixOf(std::string_view path);

// Where the last part of `path` begins when "\\" and "/" both separate, as
// in a path the DOS way or one a remote system names: just after the last
// separator, 0 for a bare name.
std::size_t dosNameStartOf(std::string_view path);

}  // namespace talmor
