#include "export/node_summary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nodes/node_table.h"
#include "platform/path_parts.h"
#include "platform/text_output.h"
#include "screen/number_format.h"

namespace talmor {
namespace {

constexpr std::size_t kWidth = 79;
constexpr std::size_t kMaxAddress = 24;
constexpr std::size_t kMaxLast = 33;

// The figures of the second line of a row, in their order.
constexpr int kFigures = 9;
constexpr std::array<std::string_view, kFigures> kHeadings = {
    "In", "Out", "Failed", "Sent kB", "Files", "Rcvd kB", "Files", "On-line", "Cost"};
// Widths that leave room between the figures of a usual table; narrowed to
// what the figures need when the line would not fit otherwise.
constexpr std::array<std::size_t, kFigures> kRoomyWidths = {6, 6, 7, 10, 6, 10, 6, 9, 10};

// A text as 7-bit printable characters.
void appendPlain(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte >= 32 && byte <= 126 ? c : '?');
  }
}

void appendWhole(std::string& text, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

// Whole seconds as minutes:seconds.
std::string onlineText(double seconds) {
  const double rounded = std::nearbyint(seconds);
  std::string text;
  double magnitude = std::fabs(rounded);
  if (rounded < 0) text.push_back('-');
  if (!(magnitude < 9.2e18)) magnitude = 9.2e18;
  const auto whole = static_cast<std::int64_t>(magnitude);
  appendWhole(text, whole / 60);
  text.push_back(':');
  const auto rest = whole % 60;
  text.push_back(static_cast<char>('0' + rest / 10));
  text.push_back(static_cast<char>('0' + rest % 10));
  return text;
}

// Hundredths as currency units with two decimals. Where a single-precision
// figure holds the amount exactly, it is written as the window writes its
// cost (the single-precision quotient, rounded half away from zero), so a
// total of half hundredths shows the window's figure; beyond, the double.
std::string costText(double hundredths) {
  const float single = static_cast<float>(hundredths);
  if (static_cast<double>(single) == hundredths && std::fabs(hundredths) < 16777216.0) {
    const std::string text = pictureText(static_cast<double>(single / 100.0f), "#######.##");
    return text.substr(text.find_first_not_of(' '));
  }
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.2f", hundredths / 100.0);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(length, 0, 63)));
}

std::array<std::string, kFigures> figuresOf(const NodeRow& row) {
  std::array<std::string, kFigures> texts;
  const std::int64_t wholes[] = {row.sessionsIn,
                                 row.sessionsOut,
                                 row.failed,
                                 kilobytesOf(row.bytesSent, KilobyteRounding::Exact),
                                 row.filesSent,
                                 kilobytesOf(row.bytesReceived, KilobyteRounding::Exact),
                                 row.filesReceived};
  for (int i = 0; i < 7; ++i) appendWhole(texts[i], wholes[i]);
  texts[7] = onlineText(row.onlineSeconds);
  texts[8] = costText(row.cost);
  return texts;
}

// The date as the log's day line gives it, without trailing commas, and
// the time stamp.
std::string lastSessionText(const NodeTable& table, const NodeRow& row) {
  std::string_view date = table.dates()[row.lastDate];
  while (!date.empty() && date.back() == ',') date.remove_suffix(1);
  std::string text;
  appendPlain(text, date);
  if (!text.empty() && row.lastTimeLength > 0) text.push_back(' ');
  // A one-digit hour gets its "0", as on the window.
  if (row.lastTimeLength == 7) text.push_back('0');
  appendPlain(text, row.lastTimeText());
  if (text.size() > kMaxLast) text.resize(kMaxLast);
  return text;
}

void trimEnd(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

struct Layout {
  std::size_t address = 7;  // "Address"
  std::size_t name = 0;
  std::size_t last = 12;  // "Last session"
  std::array<std::size_t, kFigures> figures{};
};

class Writer {
 public:
  Writer(const Layout& layout, TextOutput& file) : layout_(layout), file_(file) {}

  void firstLine(std::string_view address, std::string_view name, std::string_view last) {
    line_.clear();
    column(address, layout_.address);
    line_.push_back(' ');
    column(name, layout_.name);
    line_.push_back(' ');
    appendPlain(line_, last);
    emit();
  }

  void secondLine(const std::array<std::string, kFigures>& texts) {
    line_.clear();
    for (int i = 0; i < kFigures; ++i) {
      if (i > 0) line_.push_back(' ');
      line_.append(layout_.figures[i] - std::min(layout_.figures[i], texts[i].size()), ' ');
      line_.append(texts[i]);
    }
    emit();
  }

  void rule() { file_.writeLine(std::string(kWidth, '-')); }

 private:
  // Left-aligned in `width` columns, cut when longer.
  void column(std::string_view text, std::size_t width) {
    const std::size_t start = line_.size();
    appendPlain(line_, text.substr(0, std::min(text.size(), width)));
    line_.append(width - (line_.size() - start), ' ');
  }

  void emit() {
    trimEnd(line_);
    file_.writeLine(line_);
  }

  const Layout& layout_;
  TextOutput& file_;
  std::string line_;
};

}  // namespace

std::string NodeSummary::pathFor(std::string_view reportPath) {
  const std::size_t nameStart = dosNameStartOf(reportPath);
  const std::size_t dot = reportPath.find_last_of('.');
  std::string path(reportPath);
  if (dot != std::string_view::npos && dot >= nameStart) path.resize(dot);
  const std::string_view name = reportPath.substr(nameStart);
  const bool small = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const bool capital = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return path + (small && !capital ? ".nod" : ".NOD");
}

void NodeSummary::write(const NodeTable& table, TextOutput& file) {
  const std::vector<NodeListing> rows = table.sorted();
  const NodeRow totals = table.totals();

  Layout layout;
  std::array<std::size_t, kFigures> needed{};
  for (int i = 0; i < kFigures; ++i) needed[i] = kHeadings[i].size();
  auto widen = [&needed](const NodeRow& row) {
    const std::array<std::string, kFigures> texts = figuresOf(row);
    for (int i = 0; i < kFigures; ++i) needed[i] = std::max(needed[i], texts[i].size());
  };
  // A figure's text is the wider the farther its value lies from 0, so the
  // widest of a column is that of its lowest or its highest value (or of
  // the total): the rows are looked at once for these, their texts made
  // only when they are written.
  NodeRow lowest;
  NodeRow highest;
  std::vector<std::size_t> lastWidths(table.dates().size(), 0);
  for (const NodeListing& listing : rows) {
    const NodeRow& row = *listing.row;
    layout.address = std::max(layout.address, std::min(listing.address.size(), kMaxAddress));
    // 1 + the widest time of the date (0: no row's last session has it).
    std::size_t& last = lastWidths[row.lastDate];
    last = std::max<std::size_t>(last, 1 + (row.lastTimeLength == 7 ? 8 : row.lastTimeLength));
    auto extremes = [](auto member, NodeRow& low, NodeRow& high, const NodeRow& r) {
      low.*member = std::min(low.*member, r.*member);
      high.*member = std::max(high.*member, r.*member);
    };
    for (auto member : {&NodeRow::sessionsIn, &NodeRow::sessionsOut, &NodeRow::failed,
                        &NodeRow::bytesSent, &NodeRow::filesSent, &NodeRow::bytesReceived,
                        &NodeRow::filesReceived}) {
      extremes(member, lowest, highest, row);
    }
    for (auto member : {&NodeRow::onlineSeconds, &NodeRow::cost}) {
      extremes(member, lowest, highest, row);
    }
  }
  for (std::size_t date = 0; date < lastWidths.size(); ++date) {
    if (lastWidths[date] == 0) continue;
    NodeRow probe;
    probe.lastDate = static_cast<std::uint32_t>(date);
    probe.lastTimeLength = static_cast<std::uint8_t>(lastWidths[date] - 1);
    probe.lastTime.fill('0');
    layout.last = std::max(layout.last, lastSessionText(table, probe).size());
  }
  widen(lowest);
  widen(highest);
  widen(totals);
  layout.name = kWidth - layout.address - layout.last - 2;
  std::size_t roomy = kFigures - 1;
  for (int i = 0; i < kFigures; ++i) roomy += std::max(needed[i], kRoomyWidths[i]);
  for (int i = 0; i < kFigures; ++i) {
    layout.figures[i] = roomy <= kWidth ? std::max(needed[i], kRoomyWidths[i]) : needed[i];
  }

  Writer writer(layout, file);
  writer.firstLine("Address", "System", "Last session");
  std::array<std::string, kFigures> headings;
  for (int i = 0; i < kFigures; ++i) headings[i] = kHeadings[i];
  writer.secondLine(headings);
  writer.rule();
  for (const NodeListing& listing : rows) {
    writer.firstLine(listing.address, listing.row->systemName,
                     lastSessionText(table, *listing.row));
    writer.secondLine(figuresOf(*listing.row));
  }
  writer.rule();
  std::string count;
  const std::size_t nodes = table.addressRows();
  appendWhole(count, static_cast<std::int64_t>(nodes));
  count += nodes == 1 ? " node" : " nodes";
  writer.firstLine("Total", count, "");
  writer.secondLine(figuresOf(totals));
}

}  // namespace talmor
