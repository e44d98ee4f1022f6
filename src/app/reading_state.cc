#include "app/reading_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/analysis_state.h"
#include "app/reading.h"
#include "nodes/node_table.h"
#include "platform/field_list.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"

namespace talmor {
namespace {

// The reader's place and the lines the live window shows.
struct ReaderPlace {
  std::int32_t lineCounter = 0;
  bool skipping = false;  // inside a foreign section
  std::string line;       // the current line
  std::array<std::string, 3> windowLines;  // older, previous, current
};

// The error pause's flags.
struct PauseFlags {
  int beepFlag = 1;
  int pauseFlag = 1;

  template <class Self, class Visitor>
  static void fields(Self& f, Visitor& v) {
    v("beep_flag", f.beepFlag, field::Range{0, 1});
    v("pause_flag", f.pauseFlag, field::Range{0, 1});
  }
};

// Everything read, before any of it is put into the reading.
struct Decoded {
  TextScreen::Picture picture;
  ReaderPlace place;
  AnalysisState state;
  PauseFlags flags;
  NodeTable nodes;
};

}  // namespace

void ReadingState::save(Reading& reading, RecordWriter& out) {
  FieldWriter fields(out);
  fields.record(reading.screen.picture());

  out.i32(reading.reader.lineCounter());
  out.flag(reading.reader.skipping());
  out.text(reading.reader.line().text());
  const LiveWindow& window = reading.view.liveLines();
  for (const std::string_view line : {window.older(), window.previous(), window.current()}) {
    out.text(line);
  }

  fields.record(static_cast<const AnalysisState&>(reading.state));
  fields.record(PauseFlags{reading.beepFlag, reading.pauseFlag});
  out.flag(reading.keepsNodeTable());
  if (reading.keepsNodeTable()) reading.nodeTable.save(out);
}

bool ReadingState::restore(RecordReader& in, Reading& reading, const ReadingLimits& limits) {
  auto decoded = std::make_unique<Decoded>();
  Decoded& d = *decoded;
  FieldReader(in, FieldLimits{}).record(d.picture);

  // A line has at least its line end, but the last one need not.
  const std::uint64_t lines = limits.logOffset == UINT64_MAX ? UINT64_MAX : limits.logOffset + 1;
  d.place.lineCounter =
      in.i32In(0, static_cast<std::int32_t>(std::min<std::uint64_t>(INT32_MAX, lines)));
  d.place.skipping = in.flag();
  in.text(d.place.line, limits.logOffset);
  for (std::string& line : d.place.windowLines) {
    in.text(line, std::min<std::uint64_t>(LiveWindow::kKept, limits.logOffset));
  }
  // Texts from the log before the resume point; counts no larger than the
  // lines read there.
  FieldReader(in, FieldLimits{.count = d.place.lineCounter, .textLength = limits.logOffset})
      .record(d.state);
  FieldReader(in, FieldLimits{}).record(d.flags);
  // A node table saved exactly when the reading keeps one.
  if (in.flag() != reading.keepsNodeTable()) in.fail();
  if (reading.keepsNodeTable() && in.ok()) {
    // Its texts came from the log, its counts are no more than the lines
    // (each line counts once at most, over all the rows).
    d.nodes.load(in, FieldLimits{.count = d.place.lineCounter, .textLength = limits.logOffset});
  }
  if (!in.ok()) return false;

  // The window's lines in the order they were read, then the screen as it
  // was saved (whose rows 3-5 they are, and whose cursor and colour stand).
  for (const std::string& line : d.place.windowLines) {
    reading.view.liveLines().show(reading.screen, line);
  }
  reading.screen.show(d.picture);

  reading.reader.resume(d.place.lineCounter, d.place.skipping);
  reading.reader.line().assign(d.place.line);
  AnalysisState& state = reading.state;
  state.logClock = std::move(d.state.logClock);
  state.stats = d.state.stats;
  state.identity = std::move(d.state.identity);
  state.connectText = std::move(d.state.connectText);
  reading.beepFlag = d.flags.beepFlag;
  reading.pauseFlag = d.flags.pauseFlag;
  if (reading.keepsNodeTable()) reading.nodeTable = std::move(d.nodes);
  return true;
}

}  // namespace talmor
