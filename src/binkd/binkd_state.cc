#include "binkd/binkd_state.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "nodes/node_table.h"
#include "binkd/binkd_analysis.h"
#include "binkd/binkd_report.h"
#include "binkd/binkd_statistics.h"
#include "platform/input_file.h"
#include "platform/field_list.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"

namespace talmor {
namespace {

// A text comes from one line, which is no longer than this.
constexpr std::uint64_t kLongestText = InputFile::kMaxLineLength;

// The lines the live window shows: older, previous, current.
struct WindowLines {
  std::array<std::string, 3> lines;

  template <class Self, class Visitor>
  static void fields(Self& w, Visitor& v) {
    v("lines", w.lines, field::Text{.most = LiveWindow::kKept});
  }
};

// A sink for the analysis that the state is read into, which never ends
// a session.
class NoSink final : public BinkdSessionSink {
 public:
  void sessionEnded(const BinkdSession&, const BinkdEnd&) override {}
  void callFailed(const CivilDate&, std::string_view, std::string_view, std::string_view) override {}
};

// Everything read, before any of it is put into the run's records.
struct Decoded {
  Decoded() : report(output), analysis(stats, nodes, sink) {}
  TextScreen::Picture picture;
  WindowLines window;
  BinkdStatistics stats;
  NodeTable nodes;
  NoSink sink;
  TextOutput output;
  BinkdReport report;
  BinkdAnalysis analysis;
  BinkdPlace place;
};

}  // namespace

void BinkdState::save(const BinkdRecords& records, RecordWriter& out) {
  FieldWriter fields(out);
  fields.record(records.screen.picture());
  // The lines read first: every count is checked against them.
  out.i64(records.stats.lines);
  const LiveWindow& window = records.window;
  fields.record(WindowLines{{std::string(window.older()), std::string(window.previous()),
                             std::string(window.current())}});
  fields.record(records.stats);
  fields.record(records.analysis);
  fields.record(records.report);
  fields.record(records.place);
  records.nodes.save(out);
}

bool BinkdState::restore(RecordReader& in, const BinkdRecords& records, const BinkdLimits& limits,
                         const std::function<bool(BinkdPlace&)>& accept) {
  auto decoded = std::make_unique<Decoded>();
  Decoded& d = *decoded;
  FieldReader(in, FieldLimits{}).record(d.picture);
  // A line has at least its line end, but the last one need not.
  const std::int64_t lines = in.i64();
  if (lines < 0 || static_cast<std::uint64_t>(lines) > limits.bytes + 1) in.fail();
  // Texts from the bytes read, counts no larger than the lines.
  const std::uint64_t textLength = std::min(kLongestText, limits.bytes);
  FieldReader reader(in, FieldLimits{.count = in.ok() ? lines : 0, .textLength = textLength});
  reader.record(d.window);
  reader.record(d.stats);
  if (d.stats.lines != lines) in.fail();
  reader.record(d.analysis);
  reader.record(d.report);
  reader.record(d.place);
  if (in.ok()) {
    // Its texts came from the bytes read, its counts are no more than the
    // lines; but its files are the "done" lines' totals, which no count of
    // lines bounds (only the range of the totals does), and a call that
    // never connected fails without a session.
    const NodeTable::Limits nodeLimits{.count = lines, .textLength = textLength};
    const NodeTable::Allowances allowances{.files = kBinkdTooLarge, .failedCalls = true};
    if (!d.nodes.load(in, nodeLimits, allowances)) in.fail();
  }
  if (!in.ok() || !in.atEnd() || !accept(d.place)) return false;

  // The window's lines in the order they were read, then the screen as it
  // was saved (whose rows 3-5 they are, and whose cursor and colour stand).
  TextScreen& screen = records.screen;
  for (const std::string& line : d.window.lines) records.window.show(screen, line);
  screen.show(d.picture);
  records.stats = std::move(d.stats);
  records.analysis.takeOver(d.analysis);
  records.report.takeOver(d.report);
  records.place = d.place;
  records.nodes = std::move(d.nodes);
  return true;
}

}  // namespace talmor
