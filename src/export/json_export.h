// JsonExport: the statistics of a run and its node table as one JSON
// document, for scripts and web pages (its schema: doc/talmor.schema.json).
//
// The document is an object: format name and version, the mailer whose
// log was read ("frontdoor"; binkd's log has a document of its own in the
// same format, see binkd/binkd_json.h), program version, the
// moment of the run, the log and report paths, the first and last date and
// time read (each in ISO 8601 form and as the log writes it), the line
// counter, the period when one was given ("period": its "since" and
// "until" days, null for one not given), "statistics" (every figure of the
// statistics record under its own name, durations in seconds) and "nodes" (the rows of the node table
// in its sorted order, one object per row). Single-precision figures are
// written as the shortest decimal that reads back as the same
// single-precision value (whole ones without a decimal point), byte totals
// and counts of the node table as whole numbers. The nodes are written one
// by one, each on a line of its own, so that a large table needs no copy
// of itself in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talmor {

class NodeTable;
struct LogClock;
class TextOutput;
struct Statistics;

// What the document says about the run itself.
struct JsonRunFacts {
  std::string_view programVersion;
  std::string_view producedAt;  // the run's moment: ISO 8601 with the UTC offset
  // Absolute host paths; nothing where no absolute path could be formed.
  std::optional<std::string> logPath;
  std::optional<std::string> reportPath;
  std::int64_t lineCounter = 0;
  // The period read (--since=, --until=): its first and last day as
  // YYYY-MM-DD, empty for none; written only when `period` is set.
  bool period = false;
  std::string_view since = {};
  std::string_view until = {};
};

struct JsonExport {
  static constexpr int kFormatVersion = 3;

  // Writes the document, ended by a line end, into `file` (open): the
  // dates and times from `clock`. Throws the Failure of the file layer on
  // a write error.
  static void write(const JsonRunFacts& facts, const LogClock& clock, const Statistics& stats,
                    const NodeTable& nodes, TextOutput& file);
  // The JSON text of a single-precision figure.
  static std::string singleText(float value);
};

}  // namespace talmor
