// NodeSummary: the node table as the ".NOD" text file written beside the
// report: plain 7-bit characters, CR LF after every line, at most 79
// columns.
//
// Layout: a header of two lines, a line of 79 "-", two lines per row, a
// line of 79 "-", and the two lines of the totals. The first line of a row
// holds the address, the system name (cut to its column) and the date and
// time of the last session; the second the figures: sessions in and out,
// failed sessions, kilobytes and files sent, kilobytes and files received,
// on-line time (minutes:seconds) and cost (in currency units). Rows come in
// the table's sorted order. A byte outside 32-126 is written as "?". The
// figures' columns are as wide as their widest figure needs, with room
// between them while the line fits; it passes 79 columns only when the
// figures of a row need more than 71 characters together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

class NodeTable;
class TextOutput;

struct NodeSummary {
  // Writes the whole text into `file` (open). Throws the Failure of the
  // file layer on a write error.
  static void write(const NodeTable& table, TextOutput& file);
  // The ".NOD" path for a report path: its extension (after the last "."
  // of the last component) replaced, or ".NOD" appended when it has none;
  // ".nod" when the name has small letters and no capitals (a name typed
  // in small letters).
  static std::string pathFor(std::string_view reportPath);
};

}  // namespace talmor
