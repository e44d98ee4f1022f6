#include "binkd/binkd_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "nodes/node_table.h"
#include "binkd/binkd_analysis.h"
#include "binkd/binkd_report.h"
#include "binkd/binkd_statistics.h"
#include "platform/input_file.h"
#include "platform/record_coding.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"

namespace talmor {
namespace {

constexpr int kCells = TextScreen::kRows * TextScreen::kColumns;
// Sizes and totals of binkd's lines are taken below this (see
// BinkdAnalysis); a total past it is no total of a log.
constexpr std::int64_t kLargestBytes = std::int64_t{1} << 62;
// A text comes from one line, which is no longer than this.
constexpr std::uint64_t kLongestText = InputFile::kMaxLineLength;
// Day numbers of the years 1 to 9999.
constexpr std::int64_t kFirstDay = -719162;
constexpr std::int64_t kLastDay = 2932896;

// Writes every field as it stands.
class Writer {
 public:
  explicit Writer(RecordWriter& out) : out_(out) {}
  void count(std::int64_t& value) { out_.i64(value); }
  void bytes(std::int64_t& value) { out_.i64(value); }
  void figure(double& value) { out_.f64(value); }
  void text(std::string& value) { out_.text(value); }
  void flag(bool& value) { out_.flag(value); }
  void key(std::uint64_t& value) { out_.u64(value); }
  void day(std::int64_t& value) { out_.i64(value); }
  void second(int& value) { out_.i32(value); }
  void year(int& value) { out_.i32(value); }
  void month(int& value) { out_.i32(value); }
  void monthDay(int& value) { out_.i32(value); }
  void date(CivilDate& value) {
    year(value.year);
    month(value.month);
    monthDay(value.day);
  }
  template <class Enum>
  void choice(Enum& value, int) {
    out_.i32(static_cast<std::int32_t>(value));
  }
  std::size_t listSize(std::size_t used) {
    out_.u64(used);
    return used;
  }
  void fail() {}

 private:
  RecordWriter& out_;
};

// Reads every field back, each within its range; a value outside it marks
// the reader failed (and reads on, harmlessly, to the end).
class Reader {
 public:
  Reader(RecordReader& in, std::int64_t lines, std::uint64_t textLength)
      : in_(in), lines_(lines), textLength_(textLength) {}
  void count(std::int64_t& value) {
    value = in_.i64();
    if (value < 0 || value > lines_) fail();
  }
  void bytes(std::int64_t& value) {
    value = in_.i64();
    if (value < 0 || value >= kLargestBytes) fail();
  }
  void figure(double& value) {
    value = in_.f64();
    if (!std::isfinite(value) || value < 0) fail();
  }
  void text(std::string& value) { in_.text(value, textLength_); }
  void flag(bool& value) { value = in_.flag(); }
  void key(std::uint64_t& value) { value = in_.u64(); }
  void day(std::int64_t& value) {
    value = in_.i64();
    if (value < kFirstDay || value > kLastDay) fail();
  }
  void second(int& value) { value = in_.i32In(0, 86399); }
  // 0 for none, as a record holds before any line.
  void year(int& value) { value = in_.i32In(0, 9999); }
  void month(int& value) { value = in_.i32In(0, 12); }
  void monthDay(int& value) { value = in_.i32In(0, 31); }
  void date(CivilDate& value) {
    year(value.year);
    month(value.month);
    monthDay(value.day);
    // A date is none (all 0) or a whole one.
    const bool none = value.year == 0 && value.month == 0 && value.day == 0;
    if (!none && (value.year == 0 || value.month == 0 || value.day == 0)) fail();
  }
  template <class Enum>
  void choice(Enum& value, int choices) {
    value = static_cast<Enum>(in_.i32In(0, choices - 1));
  }
  // Each item of a list came from a line of its own.
  std::size_t listSize(std::size_t) {
    const std::uint64_t size = in_.u64();
    if (size > static_cast<std::uint64_t>(lines_)) {
      fail();
      return 0;
    }
    return in_.ok() ? static_cast<std::size_t>(size) : 0;
  }
  void fail() { in_.fail(); }

 private:
  RecordReader& in_;
  std::int64_t lines_;
  std::uint64_t textLength_;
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
  std::array<std::uint8_t, kCells> characters{};
  std::array<std::uint8_t, kCells> attributes{};
  int row = 1;
  int column = 1;
  std::uint8_t attribute = 7;
  std::array<std::string, 3> windowLines;  // older, previous, current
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
  out.text(records.window.older());
  out.text(records.window.previous());
  out.text(records.window.current());

  // The lines read first: every count is checked against them.
  out.i64(records.stats.lines);
  Writer writer(out);
  records.stats.fields(writer);
  records.analysis.fields(writer);
  records.report.fields(writer);
  records.place.fields(writer);
  records.nodes.save(out);
}

bool BinkdState::restore(RecordReader& in, const BinkdRecords& records, const BinkdLimits& limits,
                         const std::function<bool(BinkdPlace&)>& accept) {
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
  for (std::string& line : d.windowLines) {
    in.text(line, std::min<std::uint64_t>(LiveWindow::kKept, limits.bytes));
  }
  // A line has at least its line end, but the last one need not.
  const std::int64_t lines = in.i64();
  if (lines < 0 || static_cast<std::uint64_t>(lines) > limits.bytes + 1) in.fail();
  const std::uint64_t textLength = std::min(kLongestText, limits.bytes);
  Reader reader(in, in.ok() ? lines : 0, textLength);
  d.stats.fields(reader);
  if (d.stats.lines != lines) in.fail();
  d.analysis.fields(reader);
  d.report.fields(reader);
  d.place.fields(reader);
  if (in.ok()) {
    // Its texts came from the bytes read, its counts are no more than the
    // lines; but its files are the "done" lines' totals, which no count of
    // lines bounds (only the range of the totals does), and a call that
    // never connected fails without a session.
    const NodeTable::Limits nodeLimits{.count = lines, .textLength = textLength};
    const NodeTable::Allowances allowances{.files = kLargestBytes, .failedCalls = true};
    if (!d.nodes.load(in, nodeLimits, allowances)) in.fail();
  }
  if (!in.ok() || !in.atEnd() || !accept(d.place)) return false;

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
  records.stats = std::move(d.stats);
  records.analysis.takeOver(d.analysis);
  records.report.takeOver(d.report);
  records.place = d.place;
  records.nodes = std::move(d.nodes);
  return true;
}

}  // namespace talmor
