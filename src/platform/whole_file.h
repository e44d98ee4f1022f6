// Small files read and written whole, for a record kept between runs (the
// state file): nothing is followed through a symbolic link, a file is put
// in place only when it is complete, and a damaged or missing one is
// simply not there. Nothing here throws but std::bad_alloc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

// Reads the regular file at `hostPath` into `bytes`. A symbolic link, a
// directory or any other kind of file, one larger than maxSize, and any
// failure to open or read count as no file: false.
bool readWholeFile(const std::string& hostPath, std::size_t maxSize, std::string& bytes);

// Writes `bytes` to a new file beside `hostPath` (the same name with "~"
// after it; one left there by an earlier run is removed first) and renames
// it to `hostPath`, replacing whatever stands there (a symbolic link
// included, which is not followed). Returns 0, or
// the errno of the step that failed; the temporary file is then removed
// and `hostPath` is left as it was. The new file's permission bits are at
// most `permissions` (less what the umask takes).
int replaceWholeFile(const std::string& hostPath, std::string_view bytes,
                     mode_t permissions = 0666);

// The temporary name replaceWholeFile gives the new file beside `hostPath`;
// whatever stands there is removed when the file is replaced.
std::string temporaryNameFor(const std::string& hostPath);

// Removes the file (or link) at `hostPath` if there is one; a directory
// stays. Returns 0, or the errno when something stays there that is not a
// directory.
int removeFile(const std::string& hostPath);

// Reads bytes [from, from + size) of the open file `fd` into `out`
// (positional reads, taken again after a signal). False when the file
// ends before or a read fails; `out` then holds no meaning.
bool readFileAt(int fd, std::uint64_t from, std::uint64_t size, std::string& out);

// The hash64 of bytes [from, to) of an open file, read with pread (the
// file offset does not move). False when the file holds fewer bytes or a
// read fails.
bool hashFileRange(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t& hash);

}  // namespace talmor
