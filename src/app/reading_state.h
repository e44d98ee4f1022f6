// ReadingState: the records that make the state of the reading between two
// passes of the main loop, written field by field into a record and read
// back, so that a later run can go on where this one stopped.
//
// What the next line may look at is all here: the screen (every cell with
// its colour, the cursor and the current colour), the live window's lines,
// the line counter and the foreign-section state, the current line, the
// dates and time stamps, the statistics, the identification state of the
// remote and the connection text, the beep and pause flags as the error
// pause left them, and the node table when the run keeps one. CallState
// and a line handed back are not: a pass begins by clearing the one, and a
// state is taken only at a pass that has no line handed back.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/line_steps.h"

namespace talmor {

class LiveWindow;
class NodeTable;
class RecordReader;
class RecordWriter;
class TextScreen;
struct LogClock;
struct Options;
struct RemoteIdentity;
struct Statistics;

// The records of one run that the reading state is made of.
struct ReadingRecords {
  TextScreen& screen;
  Reader& reader;
  LiveWindow& window;
  LogClock& logClock;
  Statistics& stats;
  RemoteIdentity& identity;
  std::string& connectText;
  Options& options;  // the beep and pause flags only
  NodeTable* nodes;  // the node table, when the run keeps one
};

// What a state read back is checked against: where in the log it was
// taken. Everything in it came from the bytes before that point, so no
// text is longer, and no count larger than the lines read there.
struct ReadingLimits {
  std::uint64_t logOffset = 0;
};

struct ReadingState {
  // Appends the state to `out`. Puts what the screen's painters and
  // deferred fields hold into its cells first (which changes nothing that
  // can be read back). Never throws but std::bad_alloc.
  static void save(const ReadingRecords& records, RecordWriter& out);
  // Reads a state written by save() and puts it into the records, or, when
  // the bytes are not such a state (cut short, a value out of its range or
  // beyond what `limits` allows: a line counter past the resume offset plus
  // one, a count past the line counter, a text longer than the log there,
  // a text in a slot past the used ones, a figure that is not finite, sums
  // that leave the 64-bit range), leaves every record as it was and
  // returns false. No text longer than allowed is copied. The screen's
  // cells, cursor and colour are replaced; the live window shows its lines
  // at the next paint. Never throws but std::bad_alloc.
  static bool restore(RecordReader& in, const ReadingRecords& records,
                      const ReadingLimits& limits);
};

}  // namespace talmor
