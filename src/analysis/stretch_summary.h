// StretchSummary: what a stretch of a chunk's record does to the figures
// and the window, summed on the chunk's own thread (by a StretchSummer),
// so that the run's reading takes the stretch in a few steps
// (FigureOps::replaySummed) instead of one operation at a time.
//
// The summer applies each operation of the stretch, as it is recorded, on
// figures of its own whose counts start far above 0 (kBase) and on a window
// of its own that keeps its shows (LastShows); those whose figures are the
// run's to work out (below) only leave their colour there. A count is a
// whole number kept in single precision, so that while it and the number
// of changes stay within 2^24 its changes add up to the same figure in any
// order, and every show of a count that waits for one above 0 (or not 0)
// is made. What is left stands for the stretch on any figures before it:
// - each count's change (`changes`), to be added to the run's count;
// - the last show of each count's cell: its colour, the count it shows and
//   its value there less kBase, and when it came among the other shows;
// - the operations whose figures do not sum that way (the single-precision
//   sums of seconds, on-line times and the cost, the byte totals, the
//   rates) and the messages (`ops`), each with the colour and the poll
//   class it was applied in and the shows before it, to be applied on the
//   run's figures in order;
// - the colour and the classes the stretch leaves.
// A stretch it cannot stand for (a count used in a class the stretch does
// not set, an alert that beeps or waits on the run's window, the first
// date or time, anything the summer's own figures fail on) leaves the
// summary not `usable`.
//
// Nothing here throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/figure_ops.h"
#include "analysis/statistics.h"
#include "nodes/session_listener.h"
#include "platform/console.h"
#include "platform/text_screen.h"
#include "screen/error_pause.h"
#include "screen/last_shows.h"
#include "screen/window_view.h"

namespace talmor {

// The counts of `stats` (every single-precision figure kept as a whole
// number), in the order of Statistics::fields; `out` is cleared first.
void listCounts(Statistics& stats, std::vector<float*>& out);

struct StretchSummary {
  // The counts of the summer's figures start here.
  static constexpr float kBase = 4194304.0f;  // 2^22
  // The most changes of a count a stretch may have.
  static constexpr std::uint64_t kMostChanges = 4194304;

  // An operation to be applied on the run's figures, the screen's colour
  // and the poll class set to those it was applied in, after the first
  // `shown` shows of the stretch.
  struct Op {
    std::uint32_t op = 0;  // its place in the record
    std::uint32_t text = 0;  // where its text begins in the record's texts
    std::uint32_t shown = 0;
    std::uint8_t attribute = 0;
    std::uint8_t pollClass = 0;
  };

  bool usable = false;
  // Where the stretch begins and ends in the record.
  std::size_t from = 0;
  std::size_t to = 0;
  // Whether an operation came before the stretch's first line step, in
  // the colour `startAttribute`, which the run's screen must then have.
  bool assumesAttribute = false;
  std::uint8_t startAttribute = 0;
  // Whether an alert came: the run's alert must then be silent.
  bool alerts = false;
  // The furthest any count of the stretch may have gone from where it
  // began: two steps for each operation.
  std::uint64_t mostChanges = 0;
  std::vector<float> changes;  // listCounts' order
  std::vector<LastShows::FigureShow> shows;  // of the counts, by listCounts' place
  std::vector<Op> ops;
  // What the stretch leaves.
  std::uint8_t endAttribute = 0;
  bool setsPollClass = false;
  bool setsCallerClass = false;
  int pollClass = 0;
  int callerClass = 0;

  // Empty, its room kept.
  void clear() {
    usable = false;
    changes.clear();
    shows.clear();
    ops.clear();
  }
};

class StretchSummer {
 public:
  // `console` is never used: the summer's alert is silent.
  explicit StretchSummer(Console& console);
  StretchSummer(const StretchSummer&) = delete;
  StretchSummer& operator=(const StretchSummer&) = delete;

  // A stretch of `record` begins at its end, after line `line`: summed
  // into `summary` (cleared) from now on.
  void begin(StretchSummary& summary, const FigureRecord& record, std::int32_t line);
  // The operation just added to `record` (its last).
  void take(const FigureRecord& record);
  // The stretch ends where `record` ends now, at place `to`; the summary
  // usable only if the record ends there.
  void end(const FigureRecord& record, const FigureRecordPlace& to);
  // The stretch begun is not summed after all.
  void drop();

 private:
  void take(const FigureOp& op, std::string_view text, std::size_t index, std::size_t at);

  Statistics stats_;
  TextScreen screen_;
  WindowView view_{screen_};
  int pauseFlag_ = 0;
  int beepFlag_ = 0;
  ErrorPause pause_;
  IgnoredSessions sessions_;
  FigureOps figures_{stats_, view_, pause_, sessions_};
  LastShows shows_;
  std::vector<float*> counts_;

  StretchSummary* summary_ = nullptr;
  std::int32_t line_ = 0;
  bool stepped_ = false;
  bool pollKnown_ = false;
  bool callerKnown_ = false;
};

}  // namespace talmor
