// ReadingState: the state of a reading (reading.h) between two passes of
// the main loop, written field by field into a record and read back, so
// that a later run, or a quiet reading of the same run, can go on where
// this one stopped.
//
// What the next line may look at is all here: the screen (every cell with
// its colour, the cursor and the current colour), the live window's lines,
// the line counter and the foreign-section state, the current line, the
// analysis records but the call's working values (their field lists: the
// dates and time stamps, the statistics, the identification state of the
// remote, the connection text), the beep and pause flags as the error
// pause left them, and the node table when the reading keeps one. The
// call's working values and a line handed back are not: a pass begins by
// clearing the one, and a state is taken only at a pass that has no line
// handed back.
#pragma once

#include <cstdint>

namespace talmor {

class RecordReader;
class RecordWriter;
struct Reading;

// What a state read back is checked against: where in the log it was
// taken. Everything in it came from the bytes before that point, so no
// text is longer, and no count larger than the lines read there.
struct ReadingLimits {
  std::uint64_t logOffset = 0;
};

struct ReadingState {
  // Appends the state of `reading` to `out`. Puts what the screen's
  // painters and deferred fields hold into its cells first (which changes
  // nothing that can be read back). Never throws but std::bad_alloc.
  static void save(Reading& reading, RecordWriter& out);
  // Reads a state written by save() and puts it into `reading`, or, when
  // the bytes are not such a state (cut short, a value out of its range or
  // beyond what `limits` allows: a line counter past the resume offset plus
  // one, a count past the line counter, a text longer than the log there,
  // a text in a slot past the used ones, a figure that is not finite, sums
  // that leave the 64-bit range; a node table saved for a reading that
  // keeps none, or none for one that does), leaves the reading as it was
  // and returns false. No text longer than allowed is copied. The screen
  // is put back as it was saved; the live window shows its lines at the
  // next paint. Never throws but std::bad_alloc.
  static bool restore(RecordReader& in, Reading& reading, const ReadingLimits& limits);
};

}  // namespace talmor
