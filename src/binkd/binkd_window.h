// BinkdWindow: the statistics screen of a binkd log, 80x25, in the
// Processing Window's style: the title bar, the double-line frame with the
// live log rows 3-5 at the top, the panels of the figures, and row 23 with
// the dates, the line counter and at the end the last date (through
// WindowView, as for the other log).
//
//   rows 7-11   left: sessions in and out, OK and failed, secure and
//               unsecure, unfinished, calls that did not connect;
//               right: bytes (kilobytes), files and rates sent and
//               received, the on-line time, files skipped
//   rows 13-17  left: the failure classes, the most frequent first;
//               right: the nodes that moved the most bytes
//   rows 19-21  sessions over the hours of the day, in block characters
//
// draw() paints the static part once; show() writes every figure again
// from the statistics and the node table (cheap enough to be called a few
// times a second, and at the end). Nothing here throws but std::bad_alloc.
#pragma once

#include <string_view>

namespace talmor {

class NodeTable;
class TextScreen;
struct BinkdStatistics;

struct BinkdWindow {
  // Rows 1-23 on a cleared screen, the version in row 1 from column 35.
  // Leaves 1 on 0, the cursor at 24, 1.
  static void draw(TextScreen& screen, std::string_view version);
  // The figures of rows 7-21. Keeps the cursor and colour.
  static void show(TextScreen& screen, const BinkdStatistics& stats, const NodeTable& nodes);
  // "25 Dec 2026" padded to the width of the other log's dates on row 23.
  static std::string_view dateColumns();
};

}  // namespace talmor
