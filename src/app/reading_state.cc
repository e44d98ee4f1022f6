#include "app/reading_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "analysis/log_clock.h"
#include "nodes/node_table.h"
#include "analysis/remote_identity.h"
#include "analysis/statistics.h"
#include "app/options.h"
#include "log/line_words.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"

namespace talmor {
namespace {

constexpr int kCells = TextScreen::kRows * TextScreen::kColumns;

// `limits` with `more` bytes allowed past the log read (a few blanks that
// join words).
ReadingLimits andMore(const ReadingLimits& limits, std::uint64_t more) {
  return ReadingLimits{limits.logOffset > UINT64_MAX - more ? UINT64_MAX : limits.logOffset + more};
}

// A text taken from the log before the resume point: no longer than that.
void readLogText(RecordReader& in, std::string& text, const ReadingLimits& limits) {
  in.text(text, limits.logOffset);
}

// Everything read, before any of it is put into the run's records.
struct Decoded {
  std::array<std::uint8_t, kCells> characters;
  std::array<std::uint8_t, kCells> attributes;
  int row = 1;
  int column = 1;
  std::uint8_t attribute = 7;
  std::int32_t lineCounter = 0;
  bool skipping = false;
  std::string line;
  std::array<std::string, 3> windowLines;  // older, previous, current
  LogClock logClock;
  Statistics stats;
  RemoteIdentity identity;
  std::string connectText;
  int beepFlag = 1;
  int pauseFlag = 1;
  NodeTable nodes;
};

}  // namespace

void ReadingState::save(const ReadingRecords& records, RecordWriter& out) {
  TextScreen& screen = records.screen;
  screen.flushDeferred();
  std::string cells(2 * kCells, '\0');
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const int at = (row - 1) * TextScreen::kColumns + (column - 1);
      cells[2 * at] = static_cast<char>(screen.charAt(row, column));
      cells[2 * at + 1] = static_cast<char>(screen.attrAt(row, column));
    }
  }
  out.raw(cells);
  out.i32(screen.row());
  out.i32(screen.column());
  out.u8(screen.attribute());

  out.i32(records.reader.lineCounter());
  out.flag(records.reader.skipping());
  out.text(records.reader.line().text());
  out.text(records.window.older());
  out.text(records.window.previous());
  out.text(records.window.current());

  FieldWriter analysis(out);
  analysis.record(records.logClock);
  analysis.record(records.stats);
  analysis.record(records.identity);
  out.text(records.connectText);
  out.i32(records.options.beepFlag);
  out.i32(records.options.pauseFlag);
  out.flag(records.nodes != nullptr);
  if (records.nodes != nullptr) records.nodes->save(out);
}

bool ReadingState::restore(RecordReader& in, const ReadingRecords& records,
                           const ReadingLimits& limits) {
  auto decoded = std::make_unique<Decoded>();
  Decoded& d = *decoded;
  const std::string_view cells = in.raw(2 * kCells);
  for (int at = 0; at < kCells && cells.size() == 2 * kCells; ++at) {
    d.characters[at] = static_cast<std::uint8_t>(cells[2 * at]);
    d.attributes[at] = static_cast<std::uint8_t>(cells[2 * at + 1]);
  }
  d.row = in.i32In(1, TextScreen::kRows);
  d.column = in.i32In(1, TextScreen::kColumns);
  d.attribute = in.u8();

  // A line has at least its line end, but the last one need not.
  d.lineCounter = in.i32In(
      0, static_cast<std::int32_t>(std::min<std::uint64_t>(INT32_MAX, andMore(limits, 1).logOffset)));
  d.skipping = in.flag();
  readLogText(in, d.line, limits);
  for (std::string& line : d.windowLines) {
    in.text(line, std::min<std::uint64_t>(LiveWindow::kKept, limits.logOffset));
  }
  // Texts from the log before the resume point; counts no larger than
  // the lines read there.
  FieldReader analysis(in, FieldLimits{.count = d.lineCounter, .textLength = limits.logOffset});
  analysis.record(d.logClock);
  analysis.record(d.stats);
  analysis.record(d.identity);
  // Words 4-7 of a line joined by 3 blanks.
  readLogText(in, d.connectText, andMore(limits, 3));
  d.beepFlag = in.i32In(0, 1);
  d.pauseFlag = in.i32In(0, 1);
  // A node table saved exactly when the run keeps one.
  if (in.flag() != (records.nodes != nullptr)) in.fail();
  if (records.nodes != nullptr && in.ok()) {
    // Its texts came from the log, its counts are no more than the lines
    // (each line counts once at most, over all the rows).
    d.nodes.load(in, FieldLimits{.count = d.lineCounter, .textLength = limits.logOffset});
  }
  if (!in.ok()) return false;

  TextScreen& screen = records.screen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const int at = (row - 1) * TextScreen::kColumns + (column - 1);
      screen.setCell(row, column, d.characters[at], d.attributes[at]);
    }
  }
  // The window's lines in the order they were read; the rows they paint
  // are those just put back.
  for (const std::string& line : d.windowLines) records.window.show(screen, line);
  screen.locate(d.row, d.column);
  screen.setAttribute(d.attribute);

  records.reader.resume(d.lineCounter, d.skipping);
  records.reader.line().assign(d.line);
  records.logClock = std::move(d.logClock);
  records.stats = d.stats;
  records.identity = std::move(d.identity);
  records.connectText = std::move(d.connectText);
  records.options.beepFlag = d.beepFlag;
  records.options.pauseFlag = d.pauseFlag;
  if (records.nodes != nullptr) *records.nodes = std::move(d.nodes);
  return true;
}

}  // namespace talmor
