// BinkdState: the state of the reading of a binkd log between two lines,
// written field by field into a record and read back, so that a later run
// (--incremental) can go on where this one stopped.
//
// What the next line may look at is all here: the screen (every cell with
// its colour, the cursor and the current colour) and the live window's
// lines, the statistics, the sessions still open with everything they
// have gathered, the last date and time read, the report's last day line,
// the node table, and where the reading of the log stands (the year and
// month of its last dated line, its day, whether the lines belong to the
// run's period). Each record lists its fields beside its struct (see
// platform/field_list.h); the state is written and read back through the
// shared FieldWriter and FieldReader, every value checked against its kind
// measured by what the log before the resume point allows.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/field_list.h"

namespace talmor {

class BinkdAnalysis;
class BinkdReport;
class LiveWindow;
class NodeTable;
class RecordReader;
class RecordWriter;
class TextScreen;
struct BinkdStatistics;

// Where the reading of the log's last file stands.
struct BinkdPlace {
  int year = 0;       // of the last dated line (the first line's before any)
  int lastMonth = 0;  // of the last dated line; 0 before any
  int lastDay = 0;
  bool inPart = true;  // the lines read lie in the run's period

  template <class Self, class Visitor>
  static void fields(Self& p, Visitor& v) {
    v("year", p.year, field::Range{0, 9999});
    v("last_month", p.lastMonth, field::Range{0, 12});
    v("last_day", p.lastDay, field::Range{0, 31});
    v("in_part", p.inPart, field::Any{});
  }
};

// The records of a binkd run that its reading state is made of.
struct BinkdRecords {
  TextScreen& screen;
  LiveWindow& window;
  BinkdStatistics& stats;
  BinkdAnalysis& analysis;
  BinkdReport& report;
  NodeTable& nodes;
  BinkdPlace& place;
};

// What a state read back is checked against: the bytes it was gathered
// from (the log before the resume point and the rotated files read before
// it), which no text is longer than and no count larger than, since each
// line counts once at most.
struct BinkdLimits {
  std::uint64_t bytes = 0;
};

struct BinkdState {
  // Appends the state to `out`. Puts what the screen's painters and
  // deferred fields hold into its cells first. Never throws but
  // std::bad_alloc.
  static void save(const BinkdRecords& records, RecordWriter& out);
  // Reads a state written by save() into the records, or, when the bytes
  // are not such a state (cut short, a value out of its range: a count
  // past the lines read, a text longer than the bytes read, a date or
  // time that is none, a figure not finite or below 0, more sessions open
  // than the analysis keeps), leaves every record as it was and returns
  // false. Never throws but std::bad_alloc.
  // `accept` sees where the reading stood before anything is put in
  // place, and may refuse it (false) or set its year.
  static bool restore(RecordReader& in, const BinkdRecords& records, const BinkdLimits& limits,
                      const std::function<bool(BinkdPlace&)>& accept);
};

}  // namespace talmor
