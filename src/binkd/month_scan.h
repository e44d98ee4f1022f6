// MonthScan: the first look at a plain binkd log, for the years of its
// lines: the date of every line that has binkd's frame, in their order,
// into a YearScan. The file is read in large blocks by position (its
// offset does not move) and its lines are split as the log reader splits
// them (at LF, CR LF or a lone CR; the empty lines between a CR and its
// LF have no frame, so CR and LF are each taken as a line end), without a
// call per line for the search: 64 bytes at a time. A line whose day and
// month bytes are those of the last framed line is passed over without a
// look at its frame (framed or not, it changes nothing).
//
// A file of two pieces' size (32 MiB) or more is cut at line starts into up to four pieces
// that are scanned at once, each on a thread of its own (the first on the
// caller's), their scans then joined in order (YearScan::join).
//
// scanMonths takes an open regular file and leaves `scan` fed with every
// framed line's month and day (BinkdLine::dateOf); a line longer than
// InputFile::kMaxLineLength is passed over unseen, as the reading proper
// passes over it. It throws Failure with the code of the host error when
// a read fails, and Aborted when a stop signal has come.
// A piece's buffer (1 MiB) grows only for a line longer than half of it.
#pragma once

#include <cstdint>

namespace talmor {

class YearScan;

// Pieces of at least this many bytes (tests give smaller ones).
inline constexpr std::uint64_t kLeastMonthScanPiece = std::uint64_t{16} << 20;

void scanMonths(int fd, YearScan& scan, std::uint64_t leastPiece = kLeastMonthScanPiece);

}  // namespace talmor
