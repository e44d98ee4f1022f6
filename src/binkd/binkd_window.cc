/*
 * Paints the binkd statistics on an 80-column text screen and keeps the figures in it current.
 * draw() lays down the fixed parts once: title bar, frames, panel titles and labels. show() then
 * writes only numbers, lists and bars into the places between them, and can be called again and
 * again, since each field overwrites its full width. The two share no constants for the layout, so
 * a label moved in one needs its figure moved in the other.
 */
#include "binkd/binkd_window.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "nodes/node_table.h"
#include "binkd/binkd_statistics.h"
#include "platform/product_texts.h"
#include "platform/text_screen.h"
#include "screen/number_format.h"

namespace talmor {
namespace {

constexpr std::uint8_t kShade = 177;
constexpr std::uint8_t kTopLeft = 213;      // ╒
constexpr std::uint8_t kDouble = 205;       // ═
constexpr std::uint8_t kTopRight = 184;     // ╕
constexpr std::uint8_t kVertical = 179;     // │
constexpr std::uint8_t kTeeLeft = 198;      // ╞
constexpr std::uint8_t kTeeRight = 181;     // ╡
constexpr std::uint8_t kCross = 216;        // ╪
constexpr std::uint8_t kTeeDown = 209;      // ╤
constexpr std::uint8_t kTeeUp = 207;        // ╧
constexpr std::uint8_t kBottomLeft = 212;   // ╘
constexpr std::uint8_t kBottomRight = 190;  // ╛
constexpr std::uint8_t kSingle = 196;       // ─
constexpr std::uint8_t kFullBlock = 219;    // █
constexpr std::uint8_t kLowerHalf = 220;    // ▄

// Leaves the cursor behind the text and the colour changed, so a caller that has to keep them
// saves them first, as show() does.
void put(TextScreen& screen, int row, int column, std::string_view text, int fg, int bg = 0) {
  screen.locate(row, column);
  screen.setColour(fg, bg);
  screen.write(text);
}

void putChars(TextScreen& screen, int row, int column, std::uint8_t c, int count, int fg,
              int bg = 0) {
  screen.locate(row, column);
  screen.setColour(fg, bg);
  screen.repeat(c, count);
}

// Row `row` framed: shade in columns 1 and 80, `left` in 2, `right` in 79,
// blanks between, and the split at column 40 when `middle` is not 0.
void frameRow(TextScreen& screen, int row, std::uint8_t left, std::uint8_t fill,
              std::uint8_t middle, std::uint8_t right) {
  putChars(screen, row, 1, kShade, 1, 7);
  putChars(screen, row, 2, left, 1, 11);
  // The 76 cells cover columns 3 to 78. They come before the split at column 40, which they would
  // otherwise wipe out.
  putChars(screen, row, 3, fill, 76, fill == ' ' ? 7 : 11);
  if (middle != 0) putChars(screen, row, 40, middle, 1, 11);
  putChars(screen, row, 79, right, 1, 11);
  putChars(screen, row, 80, kShade, 1, 7);
}

// Written over a border row, so frameRow() for that row has to come first.
void title(TextScreen& screen, int row, int column, std::string_view text) {
  put(screen, row, column, text, 14, 1);
}

std::string format(const char* pattern, auto... values) {
  char buffer[96];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, values...);
  // snprintf() returns the length the full text would have, which can pass the buffer, or a
  // negative number on failure. The clamp makes 120 into the 95 characters really stored, and a
  // failure into an empty text.
  return std::string(buffer, static_cast<std::size_t>(std::clamp(length, 0, 95)));
}

std::string whole(std::int64_t value) { return format("%" PRId64, value); }

std::string kilobytes(std::int64_t bytes) {
  return whole(kilobytesOf(bytes, KilobyteRounding::Exact)) + "k";
}

std::string hours(double seconds) {
  // Rounded once to whole seconds before the split, so no part can show 60: 3725.6 becomes 3726
  // and gives 1:02:06. The hours do not wrap at a day, so 90000 gives 25:00:00.
  const auto total = static_cast<std::int64_t>(std::nearbyint(seconds < 0 ? 0 : seconds));
  return format("%" PRId64 ":%02d:%02d", total / 3600, static_cast<int>(total / 60 % 60),
                static_cast<int>(total % 60));
}

// `text` right-aligned to end in column `end` (at most `width` columns).
void value(TextScreen& screen, int row, int end, int width, const std::string& text, int fg = 3) {
  // A number too wide becomes all stars, since a cut one would read as a smaller figure. The
  // blanks on the left wipe what a longer, earlier value left there. With end 38 and width 6 the
  // field is columns 33 to 38, and 1234567 shows as six stars.
  std::string field = text.size() > static_cast<std::size_t>(width)
                          ? std::string(static_cast<std::size_t>(width), '*')
                          : std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
  put(screen, row, end - width + 1, field, fg);
}

}  // namespace

std::string_view BinkdWindow::dateColumns() { return "             "; }

void BinkdWindow::draw(TextScreen& screen, std::string_view version) {
  // Row 1: the title bar.
  put(screen, 1, 1, " \xFE", 5, 7);
  std::string bar(76, ' ');
  auto place = [&bar](int column, std::string_view text) {
    // The bar starts at screen column 3, so column 42 is index 39. A text that runs past the end
    // makes the string longer, which the resize below takes back to 76 to keep columns 79 and 80
    // free.
    bar.replace(static_cast<std::size_t>(column - 3), text.size(), text);
  };
  place(4, kProductName);
  place(42, kMakerName);
  place(53, std::string(kMakerFidoAddress) + " " + kMakerEmail);
  bar.resize(76, ' ');
  put(screen, 1, 3, bar, 0, 7);
  put(screen, 1, 79, "\xFE ", 5, 7);
  // Comes after the bar, which would cover it. Up to seven characters fit before the text at
  // column 42.
  put(screen, 1, 35, version, 0, 7);

  frameRow(screen, 2, kTopLeft, kDouble, 0, kTopRight);
  title(screen, 2, 31, " binkd Statistics ");
  // Rows 3 to 5 have no split: the live window shows its three lines there.
  for (int row = 3; row <= 5; ++row) frameRow(screen, row, kVertical, ' ', 0, kVertical);
  // The split at column 40 opens here, crosses row 12 and closes in row 18, so the middle
  // characters of these three borders belong together.
  frameRow(screen, 6, kTeeLeft, kDouble, kTeeDown, kTeeRight);
  title(screen, 6, 15, " Sessions ");
  title(screen, 6, 53, " Transfers ");
  for (int row = 7; row <= 11; ++row) frameRow(screen, row, kVertical, ' ', kVertical, kVertical);
  frameRow(screen, 12, kTeeLeft, kDouble, kCross, kTeeRight);
  title(screen, 12, 15, " Failures ");
  title(screen, 12, 53, " Top Nodes ");
  for (int row = 13; row <= 17; ++row) frameRow(screen, row, kVertical, ' ', kVertical, kVertical);
  frameRow(screen, 18, kTeeLeft, kDouble, kTeeUp, kTeeRight);
  title(screen, 18, 50, " Sessions by Hour ");
  for (int row = 19; row <= 21; ++row) frameRow(screen, row, kVertical, ' ', 0, kVertical);
  frameRow(screen, 22, kBottomLeft, kDouble, 0, kBottomRight);

  // Labels of the sessions panel.
  put(screen, 7, 4, "Sessions", 13);
  put(screen, 7, 21, "In", 13);
  put(screen, 7, 29, "Out", 13);
  put(screen, 7, 36, "All", 13);
  put(screen, 8, 4, "OK:", 7);
  put(screen, 9, 4, "Failed:", 7);
  put(screen, 10, 4, "Secure:", 7);
  put(screen, 10, 21, "Unsecure:", 7);
  // This label ends in column 14 and the next begins in 21; the count between them has columns 16
  // to 19, so four digits.
  put(screen, 11, 4, "Unfinished:", 7);
  put(screen, 11, 21, "No connect:", 7);
  // Labels of the transfers panel.
  put(screen, 7, 60, "Sent", 13);
  put(screen, 7, 74, "Rcvd", 13);
  put(screen, 8, 42, "Bytes:", 7);
  put(screen, 9, 42, "Files:", 7);
  put(screen, 10, 42, "Rate:", 7);
  put(screen, 11, 42, "On-line:", 7);
  put(screen, 11, 63, "Skipped:", 7);

  // Hours under the chart.
  for (int hour = 0; hour < 24; ++hour) {
    // Three columns an hour put the last label at 5 + 23 * 3 = 74, inside the frame. show() uses
    // the same formula for the bars above.
    put(screen, 21, 5 + hour * 3, format("%02d", hour), 8);
  }

  // Row 23 as on the other log's window.
  putChars(screen, 23, 1, kSingle, 10, 1);
  // The pieces of this row add up to 80 columns, with a blank stretch of 25 on each side of " to
  // ".
  putChars(screen, 23, 11, ' ', 25, 1);
  putChars(screen, 23, 36, kSingle, 2, 1);
  put(screen, 23, 38, " to ", 14);
  putChars(screen, 23, 42, kSingle, 2, 1);
  putChars(screen, 23, 44, ' ', 25, 1);
  putChars(screen, 23, 69, kSingle, 12, 1);
  screen.setColour(1, 0);
  // Unlike show(), this sets the cursor and colour anew and does not put the earlier ones back.
  screen.locate(24, 1);
}

void BinkdWindow::show(TextScreen& screen, const BinkdStatistics& stats, const NodeTable& nodes) {
  // The live window writes to the same screen, so the cursor and colour are kept here and put back
  // at the end.
  const int row0 = screen.row();
  const int column0 = screen.column();
  const std::uint8_t attribute0 = screen.attribute();

  value(screen, 8, 22, 8, whole(stats.sessionsIn[0]));
  value(screen, 8, 31, 8, whole(stats.sessionsOut[0]));
  value(screen, 8, 38, 6, whole(stats.sessionsIn[0] + stats.sessionsOut[0]), 10);
  value(screen, 9, 22, 8, whole(stats.sessionsIn[1]));
  value(screen, 9, 31, 8, whole(stats.sessionsOut[1]));
  value(screen, 9, 38, 6, whole(stats.sessionsIn[1] + stats.sessionsOut[1]), 12);
  value(screen, 10, 19, 7, whole(stats.secure));
  value(screen, 10, 38, 8, whole(stats.unsecure));
  value(screen, 11, 19, 4, whole(stats.unfinished));
  value(screen, 11, 38, 6, whole(stats.failedCalls), 12);

  value(screen, 8, 63, 15, kilobytes(stats.bytesSent));
  value(screen, 8, 77, 13, kilobytes(stats.bytesReceived));
  value(screen, 9, 63, 15, whole(stats.filesSent));
  value(screen, 9, 77, 13, whole(stats.filesReceived));
  // The unit takes four of the 15 columns, leaving 11 digits, and 9 in the narrower field for
  // received.
  value(screen, 10, 63, 15,
        whole(static_cast<std::int64_t>(std::nearbyint(stats.rateSent()))) + " cps");
  value(screen, 10, 77, 13,
        whole(static_cast<std::int64_t>(std::nearbyint(stats.rateReceived()))) + " cps");
  value(screen, 11, 61, 11, hours(stats.onlineSeconds));
  value(screen, 11, 77, 6, whole(stats.skippedFiles));

  // Failure classes, the most frequent first (then in their order).
  std::array<int, kFailureClasses> order{};
  for (int i = 0; i < kFailureClasses; ++i) order[i] = i;
  // Stable, so classes with equal counts keep their order and do not change places between calls:
  // counts 2, 5, 2 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&stats](int a, int b) { return stats.failures[a] > stats.failures[b]; });
  for (int i = 0; i < 5; ++i) {
    const int row = 13 + i;
    // Blanks columns 3 to 39 and spares the split. It comes before the test for zero, so that a
    // row without a class is emptied too.
    putChars(screen, row, 3, ' ', 37, 7);
    const int reason = order[i];
    if (stats.failures[reason] == 0) continue;
    put(screen, row, 4, failureClassName(static_cast<FailureClass>(reason)), 7);
    value(screen, row, 38, 8, whole(stats.failures[reason]), 12);
  }

  // The nodes that moved the most bytes.
  const std::vector<NodeListing> rows = nodes.sorted();
  int shown = 0;
  // All five rows are emptied first, because the loop below can stop before it reaches the last of
  // them.
  for (int i = 0; i < 5; ++i) putChars(screen, 13 + i, 41, ' ', 38, 7);
  for (const NodeListing& listing : rows) {
    if (shown == 5) break;
    // Stopping here, not skipping, takes the listings to come with the most bytes moved first.
    if (listing.moved == 0) break;
    const int row = 13 + shown;
    // 24 characters end in column 65, short of the figure's field, which begins in 67.
    std::string address(listing.address.substr(0, 24));
    for (char& c : address) {
      // Control characters would upset the row. The cast matters where char is signed: bytes from
      // 128 up would be negative there and turn into question marks.
      if (static_cast<unsigned char>(c) < 32) c = '?';
    }
    put(screen, row, 42, address, 7);
    value(screen, row, 77, 11, kilobytes(listing.moved));
    ++shown;
  }

  // Sessions by the hour of their start, two rows of half blocks.
  std::int64_t most = 0;
  for (const std::int64_t count : stats.hourSessions) most = std::max(most, count);
  for (int hour = 0; hour < 24; ++hour) {
    const std::int64_t count = stats.hourSessions[hour];
    int height = 0;
    if (count > 0 && most > 0) {
      // Rounded up to 0 to 4 half rows, so an hour with any session shows. With a most of 10, a
      // count of 1 gives 1, 5 gives 2, 6 gives 3 and 10 gives 4.
      height = static_cast<int>((count * 4 + most - 1) / most);
    }
    const int column = 5 + hour * 3;
    auto cell = [&](int row, int low) {
      // `low` is the number of half rows below this row. A height of 3 fills row 20 (low 0) and
      // gives row 19 (low 2) its lower half; a blank wipes an earlier, higher bar.
      const std::uint8_t c = height >= low + 2 ? kFullBlock : (height == low + 1 ? kLowerHalf : ' ');
      putChars(screen, row, column, c, 2, 10);
    };
    cell(19, 2);
    cell(20, 0);
  }

  screen.locate(row0, column0);
  screen.setAttribute(attribute0);
}

}  // namespace talmor
