// BinkdJson: the figures of a binkd log as one JSON document, beside the
// document of the other log: "format" "talmor-statistics" with
// "format_version" 3 and "mailer" "binkd"; the run's facts, the first and
// last date and time read (ISO 8601, local time, with the inferred
// years, and beside each in a field ending in "_text" as binkd's lines
// write it, "31 Dec 10:00:02"), "statistics" (the screen's figures), "failures" (the classes
// with their counts, the most frequent first), "hours" (sessions and bytes
// by the hour of the day the sessions started), "days" (by the date of
// their "done" lines, ISO 8601 and as the lines write it) and "nodes" (the
// node table in its sorted order, one object per row on a line of its
// own, the last session's start as ISO 8601 and as the lines write it),
// and for a run over a period "period" (its first and last day, null for
// one not given). Texts from the log whose bytes are no UTF-8 get U+FFFD in their
// place. Throws the Failure of the file layer on a write error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

class NodeTable;
class TextOutput;
struct BinkdStatistics;

struct BinkdJsonFacts {
  std::string_view programVersion;
  std::string_view logPath;
  std::string_view reportPath;
  // A run over a period (--since=, --until=): its first and last day as
  // YYYY-MM-DD, empty for one not given; "period" is written only then.
  bool period = false;
  std::string_view since;
  std::string_view until;
};

struct BinkdJson {
  static constexpr int kFormatVersion = 3;

  static void write(const BinkdJsonFacts& facts, const BinkdStatistics& stats,
                    const NodeTable& nodes, TextOutput& file);
  // "2026-12-31T10:00:02" from the node table's "Thu 31 Dec 2026" and
  // "10:00:02"; empty when the date is none.
  static std::string isoDateTime(std::string_view date, std::string_view time);
  // "31 Dec 10:00:02", as binkd's line writes it, from the same; empty
  // when the date is none.
  static std::string logText(std::string_view date, std::string_view time);
};

}  // namespace talmor
