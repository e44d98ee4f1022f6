// JsonExport: the statistics of a run and its node table as one JSON
// document, for scripts and web pages.
//
// The document is an object: format name and version, program version, the
// log and report paths, the first and last date and time read, the line
// counter, "statistics" (every figure of the statistics record under its
// own name) and "nodes" (the rows of the node table in its sorted order,
// one object per row). Single-precision figures are written as the
// shortest decimal that reads back as the same single-precision value
// (whole ones without a decimal point), byte totals and counts of the
// node table as whole numbers. The nodes are written one by one, each on a
// line of its own, so that a large table needs no copy of itself in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

class NodeTable;
class TextOutput;
struct Statistics;

// What the document says about the run itself.
struct JsonRunFacts {
  std::string_view programVersion;
  std::string_view logPath;
  std::string_view reportPath;
  std::string_view firstDate;
  std::string_view firstTime;
  std::string_view lastDate;
  std::string_view lastTime;
  std::int64_t lineCounter = 0;
};

struct JsonExport {
  static constexpr int kFormatVersion = 1;

  // Writes the document, ended by a line end, into `file` (open). Throws
  // the Failure of the file layer on a write error.
  static void write(const JsonRunFacts& facts, const Statistics& stats,
                    const NodeTable& nodes, TextOutput& file);
  // The JSON text of a single-precision figure.
  static std::string singleText(float value);
};

}  // namespace talmor
