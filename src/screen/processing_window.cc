#include "screen/processing_window.h"

#include <string>

#include "figures/speed_classes.h"
#include "platform/product_texts.h"
#include "platform/text_screen.h"

namespace talmor {
namespace {

constexpr std::uint8_t kShade = 177;
constexpr std::uint8_t kTopLeft = 213;     // ╒
constexpr std::uint8_t kDouble = 205;      // ═
constexpr std::uint8_t kTopRight = 184;    // ╕
constexpr std::uint8_t kVertical = 179;    // │
constexpr std::uint8_t kTeeLeft = 198;     // ╞
constexpr std::uint8_t kTeeRight = 181;    // ╡
constexpr std::uint8_t kCross = 216;       // ╪
constexpr std::uint8_t kBottomLeft = 212;  // ╘
constexpr std::uint8_t kTeeUp = 207;       // ╧
constexpr std::uint8_t kBottomRight = 190; // ╛
constexpr std::uint8_t kSingle = 196;      // ─

constexpr std::uint8_t kFrame = makeAttribute(11, 0);
constexpr std::uint8_t kTitle = makeAttribute(14, 1);
constexpr std::uint8_t kLabel = makeAttribute(7, 0);
constexpr std::uint8_t kValue = makeAttribute(3, 0);
constexpr std::uint8_t kHeading = makeAttribute(13, 0);
constexpr std::uint8_t kPlain = makeAttribute(7, 0);

// Draws one row as a stream of pieces in column order. Columns that no
// piece covers become blanks in 7 on 0; the cursor moves on to the next
// row when column 80 is written.
class RowPen {
 public:
  explicit RowPen(TextScreen& screen) : screen_(screen) {}

  // Writes text from `column` in `attribute`, filling any gap before it.
  void text(int column, std::string_view piece, std::uint8_t attribute) {
    gapTo(column);
    screen_.setAttribute(attribute);
    screen_.write(piece);
  }
  void chars(int column, std::uint8_t character, int count,
             std::uint8_t attribute) {
    gapTo(column);
    screen_.setAttribute(attribute);
    screen_.repeat(character, count);
  }
  void one(int column, std::uint8_t character, std::uint8_t attribute) {
    chars(column, character, 1, attribute);
  }
  // Shade in column 1, the frame row drawn by `body`, shade in column 80.
  template <typename Body>
  void framed(Body body) {
    one(1, kShade, kPlain);
    body();
    one(80, kShade, kPlain);
  }

 private:
  void gapTo(int column) {
    if (screen_.column() >= column) return;
    screen_.setAttribute(kPlain);
    screen_.repeat(' ', column - screen_.column());
  }

  TextScreen& screen_;
};

// A divider: "╞", double lines and a title from `titleColumn`, more double
// lines up to column 78, "╡". Starts at column `from`.
void divider(RowPen& pen, int from, std::uint8_t left, int titleColumn,
             std::string_view title) {
  pen.one(from, left, kFrame);
  pen.chars(from + 1, kDouble, titleColumn - from - 1, kFrame);
  pen.text(titleColumn, title, kTitle);
  const int after = titleColumn + static_cast<int>(title.size());
  pen.chars(after, kDouble, 79 - after, kFrame);
  pen.one(79, kTeeRight, kFrame);
}

void titleBar(TextScreen& screen, std::string_view version) {
  RowPen pen(screen);
  pen.text(1, " \xFE", makeAttribute(5, 7));
  // Columns 3-78: 76 columns of title, maker and addresses.
  std::string bar(76, ' ');
  auto place = [&bar](int column, std::string_view text) {
    bar.replace(static_cast<std::size_t>(column - 3), text.size(), text);
  };
  place(4, kProductName);
  place(42, kMakerName);
  place(53, std::string(kMakerFidoAddress) + " " + kMakerEmail);
  bar.resize(76, ' ');
  pen.text(3, bar, makeAttribute(0, 7));
  pen.text(79, "\xFE ", makeAttribute(5, 7));
  screen.locate(1, 35);
  screen.setColour(0, 7);
  screen.write(version);
  screen.lineEnd();
}

// A speed class's label with its colon, right-aligned in `width` columns
// before the colon.
std::string classLabel(const SpeedClass& speedClass, std::size_t width) {
  std::string label(width - speedClass.label.size(), ' ');
  label += speedClass.label;
  label += ':';
  return label;
}

void speedRow(RowPen& pen, std::string_view leftLabel,
              std::string_view rightLabel) {
  pen.framed([&] {
    for (int half = 0; half < 2; ++half) {
      const int shift = half * 39;
      pen.one(half == 0 ? 2 : 40, kVertical, kFrame);
      if (half == 0) {
        pen.text(3, leftLabel, kLabel);
      } else {
        pen.text(41, rightLabel, kLabel);
      }
      pen.text(8 + shift, "  0", kValue);
      pen.text(11 + shift, "/", kLabel);
      pen.text(12 + shift, "  0", kValue);
      pen.text(16 + shift, "   0", kValue);
      pen.text(20 + shift, "k/", kLabel);
      pen.text(22 + shift, "   0", kValue);
      pen.text(26 + shift, "k", kLabel);
      pen.text(31 + shift, "0", kValue);
      pen.text(32 + shift, "/", kLabel);
      pen.text(36 + shift, "0", kValue);
      pen.text(37 + shift, "CPS", kLabel);
    }
    pen.one(79, kVertical, kFrame);
  });
}

// Callers panel row `row` (0-3), columns 2-39: the caller classes row + 1,
// row + 5, row + 9 and row + 13, each label with its colon right-aligned so
// that the colon stands in the given column, then two blanks and the value
// "0".
void callersHalf(RowPen& pen, int row) {
  constexpr int kColon[4] = {6, 15, 25, 35};
  constexpr int kStart[4] = {3, 10, 19, 29};
  pen.one(2, kVertical, kFrame);
  for (int i = 0; i < 4; ++i) {
    const std::string_view name = kCallerSpeedClasses[row + 4 * i].label;
    const int width = kColon[i] - kStart[i] + 1;
    std::string label(static_cast<std::size_t>(width) - name.size() - 1, ' ');
    label += name;
    label += ":  ";
    pen.text(kStart[i], label, kLabel);
    pen.text(kColon[i] + 3, "0", kValue);
  }
}

void fileKindsHalf(RowPen& pen, std::string_view direction) {
  pen.one(40, kVertical, kFrame);
  pen.text(41, direction, kHeading);
  pen.text(45, "DDn:  ", kLabel);
  pen.text(51, "0", kValue);
  pen.text(52, " PKT:  ", kLabel);
  pen.text(59, "0", kValue);
  pen.text(60, " TIC:  ", kLabel);
  pen.text(67, "0", kValue);
  pen.text(68, " Other:  ", kLabel);
  pen.text(77, "0", kValue);
  pen.one(79, kVertical, kFrame);
}

void headings(RowPen& pen) {
  for (int half = 0; half < 2; ++half) {
    const int shift = half * 39;
    pen.one(half == 0 ? 2 : 40, kVertical, kFrame);
    if (half == 0) {
      pen.text(4, "Pollers", kHeading);
    } else {
      pen.text(42, " Pollers", kHeading);
    }
    pen.text(11 + shift, "/", kLabel);
    pen.text(12 + shift, "ings  TX", kHeading);
    pen.text(20 + shift, "/", kLabel);
    pen.text(21 + shift, "RX bytes TX", kHeading);
    pen.text(32 + shift, "/", kLabel);
    pen.text(33 + shift, "RX Rate", kHeading);
  }
  pen.one(79, kVertical, kFrame);
}

void dateRangeLine(RowPen& pen) {
  const std::uint8_t blue = makeAttribute(1, 0);
  pen.chars(1, kSingle, 10, blue);
  pen.chars(11, ' ', 25, blue);
  pen.chars(36, kSingle, 2, blue);
  pen.text(38, " to ", makeAttribute(14, 0));
  pen.chars(42, kSingle, 2, blue);
  pen.chars(44, ' ', 25, blue);
  pen.chars(69, kSingle, 12, blue);
}

// Rows 2-5: the window's top and the live log rows, blank.
void logRows(RowPen& pen) {
  pen.framed([&] {  // row 2
    pen.one(2, kTopLeft, kFrame);
    pen.chars(3, kDouble, 28, kFrame);
    pen.text(31, " Processing Window ", kTitle);
    pen.chars(50, kDouble, 29, kFrame);
    pen.one(79, kTopRight, kFrame);
  });
  for (int row = 3; row <= 5; ++row) {
    pen.framed([&] {
      pen.one(2, kVertical, kFrame);
      pen.chars(3, ' ', 76, kFrame);
      pen.one(79, kVertical, kFrame);
    });
  }
}

// Rows 6-14: the polls by speed, in and out.
void pollRows(RowPen& pen) {
  pen.framed([&] { divider(pen, 2, kTeeLeft, 28, " Incoming/Outgoing Polls "); });
  pen.framed([&] { headings(pen); });

  // Classes 1-7 on the left, 8-14 on the right.
  for (int row = 0; row < kPollClasses / 2; ++row) {
    speedRow(pen, classLabel(kPollSpeedClasses[row], 4),
             classLabel(kPollSpeedClasses[row + kPollClasses / 2], 5));
  }
}

// Rows 15-19: callers by speed, file transfers by kind, on-line times and
// cost, and the errors' divider.
void callerAndTransferRows(RowPen& pen) {
  pen.framed([&] {  // row 15
    pen.one(2, kTeeLeft, kFrame);
    pen.chars(3, kDouble, 13, kFrame);
    pen.text(16, " Callers ", kTitle);
    pen.chars(25, kDouble, 15, kFrame);
    pen.one(40, kCross, kFrame);
    pen.chars(41, kDouble, 11, kFrame);
    pen.text(52, " File Transfers ", kTitle);
    pen.chars(68, kDouble, 11, kFrame);
    pen.one(79, kTeeRight, kFrame);
  });

  pen.framed([&] {  // row 16
    callersHalf(pen, 0);
    fileKindsHalf(pen, " TX ");
  });
  pen.framed([&] {  // row 17
    callersHalf(pen, 1);
    fileKindsHalf(pen, " RX ");
  });
  pen.framed([&] {  // row 18
    callersHalf(pen, 2);
    pen.one(40, kVertical, kFrame);
    pen.text(41, " Poller:", kLabel);
    pen.text(49, "  0:00", kValue);
    pen.text(55, " Polling:", kLabel);
    pen.text(64, "  0:00", kValue);
    pen.text(70, " $", kLabel);
    pen.text(72, "  0.00", kValue);
    pen.one(79, kVertical, kFrame);
  });
  pen.framed([&] {  // row 19
    callersHalf(pen, 3);
    divider(pen, 40, kTeeLeft, 55, " Errors ");
  });
}

// Rows 20-22: connects, rejects and failed calls, the error counts, and the
// window's bottom.
void countRows(RowPen& pen) {
  const std::uint8_t bold = makeAttribute(15, 0);
  pen.framed([&] {  // row 20
    pen.one(2, kVertical, kFrame);
    pen.text(4, "     Successful Connects:   ", bold);
    pen.text(32, "0", makeAttribute(10, 0));
    pen.one(40, kVertical, kFrame);
    pen.text(41, " Pollers:   ", kLabel);
    pen.text(53, "0", kValue);
    pen.text(54, " RX Files:  ", kLabel);
    pen.text(66, "0", kValue);
    pen.text(67, " Pwords:  ", kLabel);
    pen.text(77, "0", kValue);
    pen.one(79, kVertical, kFrame);
  });
  pen.framed([&] {  // row 21
    pen.one(2, kVertical, kFrame);
    pen.text(4, "     Rejects:   ", bold);
    pen.text(20, "0", makeAttribute(11, 0));
    pen.text(22, "Failed:  ", bold);
    pen.text(32, "0", makeAttribute(12, 0));
    pen.one(40, kVertical, kFrame);
    pen.text(41, " Polling:   ", kLabel);
    pen.text(53, "0", kValue);
    pen.text(54, " TX Files:  ", kLabel);
    pen.text(66, "0", kValue);
    pen.text(67, " Others:  ", kLabel);
    pen.text(77, "0", kValue);
    pen.one(79, kVertical, kFrame);
  });
  pen.framed([&] {  // row 22
    pen.one(2, kBottomLeft, kFrame);
    pen.chars(3, kDouble, 37, kFrame);
    pen.one(40, kTeeUp, kFrame);
    pen.chars(41, kDouble, 38, kFrame);
    pen.one(79, kBottomRight, kFrame);
  });
}

}  // namespace

void ProcessingWindow::draw(TextScreen& screen, std::string_view version) {
  screen.locate(1, 1);
  titleBar(screen, version);
  RowPen pen(screen);
  logRows(pen);
  pollRows(pen);
  callerAndTransferRows(pen);
  countRows(pen);
  dateRangeLine(pen);
}

}  // namespace talmor
