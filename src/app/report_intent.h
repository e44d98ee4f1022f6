// ReportIntent: what an incremental run records beside its state before it
// changes the report in place, so that the change can be undone: which
// file the report is, its length, its bytes from the resume point to its
// end (the lines of the last pass and the closing copy of the screen), its
// header's " Produced on: " line, and a hash of the bytes just before the
// resume point, which the change leaves as they are.
//
// While the change is under way the report is its old bytes up to the
// resume point (its header line aside) and whatever the run has appended;
// undoing puts the old header line and the old end back and cuts the file
// to its old length, which gives the old report byte for byte. Undoing
// twice, or after an undo that was cut short, gives the same.
//
// The record's bytes: a fixed mark, the format number, the program
// version, the values, and the hash64 of everything before it. Nothing
// here throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

struct ReportIntent {
  // The most of the report's end a record holds; a longer end is not
  // recorded (the run then replaces the report whole).
  static constexpr std::uint64_t kMaxEnd = std::uint64_t{16} << 20;
  // The hashed stretch before the resume point.
  static constexpr std::uint64_t kGuardSpan = 64 * 1024;

  // The record's host path for the state's host path: its extension's
  // last letter "A" made "J" ("a" made "j"): TALMOR.STA, TALMOR.STJ.
  static std::string nameFor(const std::string& stateHostPath);

  // The record for the report open at `reportFd`, to be changed from byte
  // `resumeAt` on and in its header line at [lineAt, lineAt + lineLength):
  // into `bytes`. False (bytes empty) when the report cannot be read
  // there, is no regular file, is shorter than resumeAt, the header line
  // does not lie before it, or its end is longer than kMaxEnd.
  static bool make(int reportFd, std::uint64_t resumeAt, std::uint64_t lineAt,
                   std::uint64_t lineLength, std::string& bytes);

  // What undo() found.
  enum class Undo {
    None,     // no record at the name (or something that is none: left alone)
    Undone,   // the report is the old one again; the record is gone
    Stale,    // the record is not of the report as it is (replaced whole
              // since, or not there): the report is left alone, the record
              // is gone
    Failed,   // the report could not be written: the record stays
  };
  // Undoes the change a record describes in the report at `reportHostPath`,
  // the record being `bytes` (as make() gave them). Every value is checked
  // against the report as it is first: the same file (device and inode,
  // one link, a regular file reached without a symbolic link), at least
  // resumeAt bytes long, the hash before the resume point the same.
  static Undo apply(std::string_view bytes, const std::string& reportHostPath);
  // Reads the record at `intentHostPath` (a regular file, never through a
  // link, no larger than a record can be), applies it and removes it as
  // apply() says.
  static Undo undo(const std::string& intentHostPath, const std::string& reportHostPath);
};

}  // namespace talmor
