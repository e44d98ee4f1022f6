#include "screen/figure_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "failure/run_end.h"
#include "platform/text_screen.h"
#include "screen/deferred_figures.h"
#include "screen/number_format.h"

namespace talmor {
namespace {

// The figures are written as deferred figures (DeferredFigures), whose
// text is formed only when the screen matters. That needs the length of the
// text now, which is quick to find for a whole-numbered picture of a value
// that is not negative (every count, in practice); other values are
// written at once.

// The length of the picture text of `value` for a picture without
// decimals, 0 when it is not known that quickly.
int wholePictureLength(double value, std::string_view picture) {
  // Rounded half away from zero, a value below 10^d - 0.5 has at most d
  // digits (each limit is exact in a double), so the digits are counted
  // without forming them.
  static constexpr double kLimits[] = {0,
                                       9.5,
                                       99.5,
                                       999.5,
                                       9999.5,
                                       99999.5,
                                       999999.5,
                                       9999999.5,
                                       99999999.5,
                                       999999999.5,
                                       9999999999.5,
                                       99999999999.5,
                                       999999999999.5,
                                       9999999999999.5,
                                       99999999999999.5,
                                       999999999999999.5};
  const std::size_t width = picture.size();
  if (!(value >= 0 && value < 1e15) || width >= std::size(kLimits)) return 0;
  for (char c : picture) {
    if (c == '.') return 0;
  }
  if (value < kLimits[width]) return static_cast<int>(width);
  std::size_t digits = width + 1;
  while (value >= kLimits[digits]) ++digits;
  // Too wide for the picture: written in full behind "%".
  return static_cast<int>(digits + 1);
}

void formPicture(TextScreen& screen, const DeferredFigure& field) {
  screen.write(PictureText(field.value, field.picture).view());
}

// A deferred figure, its members set one by one: a braced figure made on
// the way to the screen may be cleared as a whole first, which costs more
// than filling it.
DeferredFigure makeField(void (*form)(TextScreen&, const DeferredFigure&), double value,
                         std::int64_t whole, std::string_view picture, int length) {
  DeferredFigure field;
  field.form = form;
  field.value = value;
  field.whole = whole;
  field.picture = picture;
  field.length = length;
  return field;
}

// The columns of the picture text of `value`.
int pictureLength(double value, std::string_view picture) {
  const int length = wholePictureLength(value, picture);
  return length > 0 ? length : static_cast<int>(PictureText(value, picture).view().size());
}

// The pictures of the counts, by width; the deferred figures keep them.
constexpr std::string_view kCountPictures[] = {"", "#", "##", "###", "####"};

std::string_view fileCountPicture(double value) { return value < 1000 ? "###" : "####"; }

// Writes the picture text now or as a deferred figure.
void writePicture(DeferredFigures& figures, double value, std::string_view picture) {
  const int length = wholePictureLength(value, picture);
  if (length > 0) {
    figures.write(makeField(&formPicture, value, 0, picture, length));
  } else {
    figures.screen().write(PictureText(value, picture).view());
  }
}

const char* megabytePicture(std::int64_t kilobytes) {
  return kilobytes <= 99999 ? "##.#" : kilobytes <= 999999 ? "###" : "####";
}

// A byte total up to 9999 kilobytes in kilobytes, above in megabytes with
// a white "M".
void formByteTotal(TextScreen& screen, const DeferredFigure& field) {
  const std::int64_t kilobytes = field.whole;
  if (kilobytes <= 9999) {
    screen.write(PictureText(static_cast<double>(kilobytes), "####").view());
    return;
  }
  const double megabytes = static_cast<double>(kilobytes) / 1024.0;
  screen.write(PictureText(megabytes, megabytePicture(kilobytes)).view());
  const std::uint8_t attribute = screen.attribute();
  screen.setColour(15, 0);
  screen.write("M");
  screen.setAttribute(attribute);
}

// The length of formByteTotal's text when it fits its picture, else 0.
int kilobyteTotalLength(std::int64_t kilobytes) {
  if (kilobytes <= 9999) return kilobytes >= 0 ? 4 : 0;
  if (kilobytes <= 99999) return 5;   // at most 97.7 in "##.#", and "M"
  if (kilobytes <= 999999) return 4;  // at most 977 in "###", and "M"
  return static_cast<double>(kilobytes) / 1024.0 < 9999.5 ? 5 : 0;
}

// The seconds of an on-line time cell: two columns from 10 on, else a
// "0" and the number.
void writeSeconds(TextScreen& screen, double minor) {
  if (minor > 9) {
    screen.write(PictureText(minor, "##").view());
  } else {
    screen.write("0");
    const JoinedText joined(static_cast<float>(minor));
    const std::string_view digits = joined.view();
    screen.write(digits.substr(digits.front() == ' ' ? 1 : 0));
  }
}

// The on-line time as one text: minutes (value) in "###", ":" and the
// seconds (the bits of the double in whole) written over its fourth to
// sixth columns, the end of a wider minutes text after them.
void formOnlineTime(TextScreen& screen, const DeferredFigure& field) {
  const PictureText minutes(field.value, "###");
  const std::string_view text = minutes.view();
  screen.write(text.substr(0, 3));
  screen.write(":");
  writeSeconds(screen, std::bit_cast<double>(field.whole));
  if (text.size() > 6) screen.write(text.substr(6));
}

}  // namespace

// The length of that text when the minutes are not negative and the
// seconds take two columns ("05", " 9", "59"), else 0.
int onlineTimeLength(double major, double minor) {
  const int minutes = wholePictureLength(major, "###");
  if (minutes == 0) return 0;
  const int length = std::max(minutes, 6);
  if (minor > 9) return minor < 99.5 ? length : 0;
  const auto single = static_cast<float>(minor);
  return single >= 0 && single == std::trunc(single) ? length : 0;
}

namespace {

ScreenCell pollCell(int pollClass, int leftColumn, int rightColumn, int width) {
  if (pollClass < 1 || pollClass > kPollClasses) {
    throw Failure{kCodeSubscript};
  }
  const int row = pollClass <= 7 ? 7 + pollClass : pollClass;
  const int column = pollClass <= 7 ? leftColumn : rightColumn;
  return {static_cast<std::int16_t>(row), static_cast<std::int16_t>(column), width};
}

}  // namespace

void showCount(DeferredFigures& figures, ScreenCell cell, double value) {
  TextScreen& screen = figures.screen();
  screen.locate(cell.row, cell.column);
  writePicture(figures, value, kCountPictures[cell.width]);
  screen.lineEnd();
}

void showByteTotal(DeferredFigures& figures, ScreenCell cell, std::int64_t total) {
  TextScreen& screen = figures.screen();
  screen.locate(cell.row, cell.column);
  const std::int64_t kilobytes = kilobytesOf(total, KilobyteRounding::ThroughDouble);
  const DeferredFigure field =
      makeField(&formByteTotal, 0, kilobytes, {}, kilobyteTotalLength(kilobytes));
  if (field.length > 0) {
    figures.write(field);
  } else {
    formByteTotal(screen, field);
  }
  screen.lineEnd();
  screen.setColour(2, 0);
}

void showFileCount(DeferredFigures& figures, ScreenCell cell, double value) {
  TextScreen& screen = figures.screen();
  screen.setColour(2, 0);
  screen.locate(cell.row, cell.column);
  writePicture(figures, value, fileCountPicture(value));
  screen.lineEnd();
  screen.setColour(2, 0);
}

void showOnlineTime(DeferredFigures& figures, ScreenCell cell, double major, double minor) {
  TextScreen& screen = figures.screen();
  screen.setColour(2, 0);
  screen.locate(cell.row, cell.column);
  const DeferredFigure field = makeField(&formOnlineTime, major,
                                         std::bit_cast<std::int64_t>(minor), {},
                                         onlineTimeLength(major, minor));
  if (field.length > 0) {
    figures.write(field);
  } else {
    screen.write(PictureText(major, "###").view());
    screen.lineEnd();
    screen.locate(cell.row, cell.column + 3);
    screen.write(":");
    screen.locate(cell.row, cell.column + 4);
    writeSeconds(screen, minor);
  }
  screen.lineEnd();
  screen.setColour(2, 0);
}

void showCost(DeferredFigures& figures, float costTotal) {
  TextScreen& screen = figures.screen();
  screen.setColour(2, 0);
  screen.locate(cells::kCost.row, cells::kCost.column);
  if (!(costTotal > 0)) return;
  const double hundredths = static_cast<double>(costTotal / 100.0f);
  // Both pictures hold every value their branch gives: six columns.
  if (costTotal < 99999) {
    figures.write(makeField(&formPicture, hundredths, 0, "###.##", 6));
  } else if (static_cast<double>(costTotal) < 99999900.0) {
    figures.write(makeField(&formPicture, hundredths, 0, "######", 6));
  } else {
    screen.write("******");
  }
  screen.lineEnd();
}

int countLength(ScreenCell cell, double value) {
  return pictureLength(value, kCountPictures[cell.width]);
}

int byteTotalLength(std::int64_t total) {
  const std::int64_t kilobytes = kilobytesOf(total, KilobyteRounding::ThroughDouble);
  const int length = kilobyteTotalLength(kilobytes);
  if (length > 0) return length;
  if (kilobytes <= 9999) return pictureLength(static_cast<double>(kilobytes), "####");
  return pictureLength(static_cast<double>(kilobytes) / 1024.0, megabytePicture(kilobytes)) + 1;
}

int fileCountLength(double value) { return pictureLength(value, fileCountPicture(value)); }

int costLength(float costTotal) { return costTotal > 0 ? 6 : 0; }

ScreenCell cells::pollsOutCell(int c) { return pollCell(c, 8, 47, 3); }
ScreenCell cells::pollsInCell(int c) { return pollCell(c, 12, 51, 3); }
ScreenCell cells::bytesReceivedCell(int c) { return pollCell(c, 16, 55, 5); }
ScreenCell cells::bytesSentCell(int c) { return pollCell(c, 22, 61, 5); }
ScreenCell cells::rateSentCell(int c) { return pollCell(c, 28, 67, 4); }
ScreenCell cells::rateReceivedCell(int c) { return pollCell(c, 33, 72, 4); }

ScreenCell cells::fileCountCell(Direction direction, FileCount kind) {
  const bool sent = direction == Direction::Sent;
  switch (kind) {
    case FileCount::Bundles: return sent ? kTxBundles : kRxBundles;
    case FileCount::Packets: return sent ? kTxPackets : kRxPackets;
    case FileCount::Tics: return sent ? kTxTics : kRxTics;
    case FileCount::Other: break;
  }
  return sent ? kTxOtherFiles : kRxOtherFiles;
}

bool cells::callersCell(int c, ScreenCell& cell) {
  if (c == 0) return false;
  if (c < 1 || c > kCallerClasses) throw Failure{kCodeSubscript};
  static constexpr int kColumns[4] = {7, 16, 26, 36};
  cell = {static_cast<std::int16_t>(16 + (c - 1) % 4),
          static_cast<std::int16_t>(kColumns[(c - 1) / 4]), 3};
  return true;
}

}  // namespace talmor
