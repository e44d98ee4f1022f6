/*
 * Sums a stretch of recorded operations by running them on private figures and reading off how far
 * those moved. begin() resets the figures, lifts the counts to kBase and ties in a summary; take()
 * follows each operation added to the record; end() turns the outcome into changes, shows and
 * closing classes. The summary's usable flag links them: once an operation clears it, the rest of
 * the stretch is skipped and end() leaves it cleared.
 */
#include "analysis/stretch_summary.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "failure/run_end.h"

namespace talmor {
namespace {

// Collects the counts of Statistics::fields.
struct CountList {
  std::vector<float*>& out;

  void operator()(std::string_view, float& count, field::Count) { out.push_back(&count); }
  template <std::size_t N>
  void operator()(std::string_view, std::array<float, N>& counts, field::Count) {
    for (float& count : counts) out.push_back(&count);
  }
  // Takes the fields of other kinds, which the more specialised overloads above do not match, and
  // skips them.
  template <class Field, class Kind>
  void operator()(std::string_view, Field&, Kind) {}
};

}  // namespace

void listCounts(Statistics& stats, std::vector<float*>& out) {
  out.clear();
  CountList list{out};
  Statistics::fields(stats, list);
}

StretchSummer::StretchSummer(Console& console)
    : pause_(view_, console, pauseFlag_, beepFlag_) {
  // Listed once: begin() assigns over stats_ in place, so these pointers stay valid.
  listCounts(stats_, counts_);
  view_.keepShowsIn(&shows_);
}

void StretchSummer::begin(StretchSummary& summary, const FigureRecord& record,
                          std::int32_t line) {
  summary.clear();
  summary.usable = true;
  summary.from = record.ops.size();
  summary.assumesAttribute = false;
  summary.alerts = false;
  summary.mostChanges = 0;
  stats_ = Statistics{};
  // Must follow the reset of stats_, which would put the counts back to 0.
  for (float* count : counts_) *count = StretchSummary::kBase;
  screen_.setColour(2, 0);
  summary.startAttribute = screen_.attribute();
  shows_.begin();
  line_ = line;
  stepped_ = false;
  pollKnown_ = false;
  callerKnown_ = false;
  summary_ = &summary;
}

void StretchSummer::take(const FigureRecord& record) {
  if (summary_ == nullptr || !summary_->usable) return;
  const FigureOp& op = record.ops.back();
  // op.text is used as a length: with 100 characters stored and a text of 12, it begins at 88.
  const std::size_t at = record.texts.size() - op.text;
  take(op, std::string_view(record.texts).substr(at), record.ops.size() - 1, at);
}

void StretchSummer::take(const FigureOp& op, std::string_view text, std::size_t index,
                         std::size_t at) {
  using Kind = FigureOp::Kind;
  StretchSummary& summary = *summary_;
  // Whether the run's figures apply the operation themselves, and whether
  // it is left to them: what it does here is the colour it leaves.
  bool applied = false;
  bool left = false;
  switch (op.kind) {
    case Kind::SpeedClasses:
      pollKnown_ = true;
      // An operand of 0 leaves the caller class as it was, so it does not make the class known.
      callerKnown_ = callerKnown_ || op.b != 0;
      break;
    case Kind::Poll:
    case Kind::CompleteFile:
      // Without a speed in this stretch, the class to count in depends on what came before it.
      if (!pollKnown_) summary.usable = false;
      applied = left = op.kind == Kind::CompleteFile;
      break;
    case Kind::HumanCaller:
      if (!callerKnown_) summary.usable = false;
      break;
    case Kind::OnlineTime:
    case Kind::Cost: applied = left = true; break;
    case Kind::Message:
    case Kind::PollEndedAbnormally: applied = true; break;
    case Kind::Alert: summary.alerts = true; break;
    case Kind::FirstDate:
    case Kind::FirstTime: summary.usable = false; break;
    // Relies on the order of the enum: the session kinds must stay at BeginSession or after it.
    default:
      // The session listener's calls are not summed.
      if (op.kind >= Kind::BeginSession) summary.usable = false;
      break;
  }
  // Two per operation, so 2097152 operations just reach kMostChanges and the next one makes the
  // summary unusable.
  summary.mostChanges += 2;
  constexpr std::size_t kMostPlace = std::numeric_limits<std::uint32_t>::max();
  if (summary.mostChanges > StretchSummary::kMostChanges || index > kMostPlace ||
      at > kMostPlace) {
    summary.usable = false;
  }
  if (!summary.usable) return;
  try {
    if (op.line != 0 && op.line != line_) {
      line_ = op.line;
      stepped_ = true;
      figures_.lineRead(op.line);
    } else if (!stepped_) {
      summary.assumesAttribute = true;
    }
    if (applied) {
      // Recorded after the line step but before the operation acts, so colour, class and show
      // count are those it meets.
      summary.ops.push_back({.op = static_cast<std::uint32_t>(index),
                             .text = static_cast<std::uint32_t>(at),
                             .shown = static_cast<std::uint32_t>(shows_.shown()),
                             .attribute = screen_.attribute(),
                             .pollClass = static_cast<std::uint8_t>(stats_.pollClass)});
    }
    if (left) {
      screen_.setAttribute(WindowView::kFiguresInk);
    } else {
      figures_.apply(op, text);
    }
  } catch (const Failure&) {
    summary.usable = false;
  }
}

void StretchSummer::drop() {
  if (summary_ != nullptr) summary_->usable = false;
  summary_ = nullptr;
}

void StretchSummer::end(const FigureRecord& record, const FigureRecordPlace& to) {
  if (summary_ == nullptr) return;
  StretchSummary& summary = *summary_;
  summary_ = nullptr;
  if (!summary.usable) return;
  // Cleared until all checks below have passed, so an early return leaves an unusable summary.
  summary.usable = false;
  if (record.ops.size() != to.op || !shows_.keepable()) return;
  if (!shows_.figureShows(counts_, summary.shows)) return;
  summary.changes.resize(counts_.size());
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    // Exact, as both are whole numbers in float's exact range: 4194307 less kBase gives 3.
    summary.changes[i] = *counts_[i] - StretchSummary::kBase;
  }
  summary.to = to.op;
  summary.endAttribute = screen_.attribute();
  summary.setsPollClass = pollKnown_;
  summary.pollClass = stats_.pollClass;
  summary.setsCallerClass = callerKnown_;
  summary.callerClass = stats_.callerClass;
  summary.usable = true;
}

}  // namespace talmor
