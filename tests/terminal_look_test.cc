// The interactive program in a real terminal (tmux at 80x40, TERM
// xterm-256color): the cells as the terminal holds them, read back with
// their colours, against the screen's own attributes as the .ANS screen of
// the same run gives them. One DOS attribute must have one look wherever it
// stands, every cell painted with explicit colours as on the DOS screen.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/run_harness.h"
#include "support/tmux_session.h"

namespace talmor {
namespace {

constexpr int kDefault = -1;  // the terminal's own colour (39, 49)

// How a cell looks on the terminal: colours by SGR number (30-37 and 90-97
// foregrounds as 0-15, 40-47 backgrounds as 0-7, 256-colour forms as
// 100 + n) and the attributes that change a glyph's look.
struct Look {
  int foreground = kDefault;
  int background = kDefault;
  bool bold = false;
  bool blink = false;
  bool operator<(const Look& other) const {
    return std::tie(foreground, background, bold, blink) <
           std::tie(other.foreground, other.background, other.bold, other.blink);
  }
  bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << "fg " << look.foreground << " bg " << look.background
             << (look.bold ? " bold" : "") << (look.blink ? " blink" : "");
}

struct Cell {
  char32_t glyph = U' ';
  Look look;
  std::uint8_t attribute = 0;  // from the .ANS screen
};

using Rows = std::vector<std::vector<Cell>>;

// Applies the parameters of one SGR sequence.
void applySgr(Look& look, const std::string& parameters) {
  std::vector<int> numbers;
  std::stringstream in(parameters);
  std::string part;
  while (std::getline(in, part, ';')) numbers.push_back(part.empty() ? 0 : std::stoi(part));
  if (numbers.empty()) numbers.push_back(0);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      look = Look{};
    } else if (n == 1) {
      look.bold = true;
    } else if (n == 22) {
      look.bold = false;
    } else if (n == 5) {
      look.blink = true;
    } else if (n == 25) {
      look.blink = false;
    } else if (n >= 30 && n <= 37) {
      look.foreground = n - 30;
    } else if (n >= 90 && n <= 97) {
      look.foreground = n - 90 + 8;
    } else if (n == 39) {
      look.foreground = kDefault;
    } else if (n >= 40 && n <= 47) {
      look.background = n - 40;
    } else if (n >= 100 && n <= 107) {
      look.background = n - 100 + 8;
    } else if (n == 49) {
      look.background = kDefault;
    } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
      (n == 38 ? look.foreground : look.background) = 100 + numbers[i + 2];
      i += 2;
    }
  }
}

// One code point of UTF-8 text from `at`, which is moved past it.
char32_t nextCodePoint(const std::string& text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at++]);
  if (byte < 0x80) return byte;
  const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  char32_t point = byte & (0x3F >> extra);
  for (int i = 0; i < extra && at < text.size(); ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return point;
}

// The lines of `capture-pane -p -e -N` as cells; the colours carry over
// from one line to the next, as tmux writes them.
Rows cellsOfCapture(const std::string& capture) {
  Rows rows(1);
  Look look;
  for (std::size_t at = 0; at < capture.size();) {
    if (capture[at] == '\x1b' && at + 1 < capture.size() && capture[at + 1] == '[') {
      const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmhl", at + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') applySgr(look, capture.substr(at + 2, end - at - 2));
      at = end + 1;
    } else if (capture[at] == '\n') {
      rows.emplace_back();
      ++at;
    } else {
      Cell cell;
      cell.glyph = nextCodePoint(capture, at);
      cell.look = look;
      rows.back().push_back(cell);
    }
  }
  return rows;
}

// The DOS attribute of every cell of the .ANS screen, by screen row (1,
// 6-22 and 23; its two shade lines stand for rows that it leaves out).
std::map<int, std::vector<std::uint8_t>> attributesOfAnsi(const std::string& ansi) {
  static constexpr int kDosOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::uint8_t> cells;
  int foreground = 7;
  int background = 0;
  bool bright = false;
  bool blink = false;
  for (std::size_t at = 0; at < ansi.size();) {
    if (ansi[at] == '\x1b') {
      const std::size_t end = ansi.find_first_of("mJH", at);
      if (end == std::string::npos) break;
      if (ansi[end] == 'm') {
        std::stringstream in(ansi.substr(at + 2, end - at - 2));
        std::string part;
        while (std::getline(in, part, ';')) {
          const int n = part.empty() ? 0 : std::stoi(part);
          if (n == 0) {
            foreground = 7;
            background = 0;
            bright = blink = false;
          } else if (n == 1) {
            bright = true;
          } else if (n == 5) {
            blink = true;
          } else if (n >= 30 && n <= 37) {
            foreground = kDosOfAnsi[n - 30];
          } else if (n >= 40 && n <= 47) {
            background = kDosOfAnsi[n - 40];
          }
        }
      }
      at = end + 1;
      continue;
    }
    cells.push_back(static_cast<std::uint8_t>((blink ? 128 : 0) | background << 4 |
                                              (bright ? 8 : 0) | foreground));
    ++at;
  }
  std::map<int, std::vector<std::uint8_t>> rows;
  const std::array<int, 19> screenRows = {1,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                          15, 16, 17, 18, 19, 20, 21, 22, 23};
  const std::array<int, 19> lines = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                     11, 12, 13, 14, 15, 16, 17, 18, 20};
  for (std::size_t i = 0; i < screenRows.size(); ++i) {
    const std::size_t start = static_cast<std::size_t>(lines[i]) * 80;
    if (start + 80 > cells.size()) break;
    rows[screenRows[i]].assign(cells.begin() + static_cast<std::ptrdiff_t>(start),
                               cells.begin() + static_cast<std::ptrdiff_t>(start + 80));
  }
  return rows;
}

// The look of a DOS attribute on a terminal of 16 colours: the colour
// numbers in the ANSI order, bright foregrounds as 90-97, blink as blink.
Look standardLook(std::uint8_t attribute) {
  static constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Look look;
  look.foreground = kAnsiOfDos[attribute & 7] + (attribute & 8);
  look.background = kAnsiOfDos[(attribute >> 4) & 7];
  look.blink = (attribute & 128) != 0;
  return look;
}

// A blank shows only its background.
bool sameLook(const Cell& cell, const Look& expected) {
  if (cell.glyph == U' ') return cell.look.background == expected.background;
  return cell.look == expected;
}

// Every cell of the 25 rows from `top` painted in explicit colours: a
// background that is not the terminal's, and on a glyph a foreground too.
// With `whole` each row must hold 80 cells; otherwise the cells that the
// terminal has (curses may clear the end of a row in its colour instead of
// writing it, and tmux gives no cell for that).
void expectExplicitColours(const Rows& rows, std::size_t top, bool whole, const char* when) {
  ASSERT_GE(rows.size(), top + 25) << when;
  for (std::size_t row = top; row < top + 25; ++row) {
    if (whole) {
      ASSERT_GE(rows[row].size(), 80u) << when << ", row " << row - top + 1;
    }
    for (std::size_t column = 0; column < rows[row].size() && column < 80; ++column) {
      const Cell& cell = rows[row][column];
      EXPECT_NE(cell.look.background, kDefault)
          << when << ", row " << row - top + 1 << " column " << column + 1;
      if (cell.glyph != U' ') {
        EXPECT_NE(cell.look.foreground, kDefault)
            << when << ", row " << row - top + 1 << " column " << column + 1;
      }
    }
  }
}

TEST(TerminalLook, EveryAttributeHasOneLookWhereverItStands) {
  ASSERT_EQ(std::system("tmux -V >/dev/null 2>&1"), 0)
      << "this test needs tmux (scripts/install-deps test installs it)";
  RunHarness h;
  std::ifstream sample(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG", std::ios::binary);
  std::stringstream log;
  log << sample.rdbuf();
  // The run ends on an error line, which the message row then shows.
  h.writeFile("FD.LOG", log.str() +
                            "----------  Sun 30 Jun 96, FD 2.20.mL\r\n"
                            "!  0:00:05  Modem not responding\r\n");
  TmuxSession tmux(h.directory);
  // The shell stays a moment after the program, holding the terminal open
  // as a sysop's shell does: a pane whose last process has gone may lose
  // the output that was still on its way to tmux.
  ASSERT_TRUE(tmux.start("cd " + shellQuoted(h.directory) + " && env -u TMUX TERM=xterm-256color " +
                         "LC_ALL=C.UTF-8 FD=" + shellQuoted(h.directory) + " " + TALMOR_BINARY +
                         " /NB /BBS=" + shellQuoted(h.directory + "/") + "; sleep 1",
                         80, 40));

  // At the first error pause the window is drawn full-screen.
  ASSERT_TRUE(tmux.shows(" Press a key ")) << tmux.capture();
  const Rows paused = cellsOfCapture(tmux.capture());
  ASSERT_NO_FATAL_FAILURE(expectExplicitColours(paused, 0, false, "at the pause"));
  // The prompt blinks, blue on light grey.
  ASSERT_GE(paused[24].size(), 13u);
  for (std::size_t column = 0; column < 13; ++column) {
    EXPECT_TRUE(sameLook(paused[24][column], standardLook(0xF1))) << paused[24][column].look;
  }
  tmux.keys("p");
  ASSERT_TRUE(tmux.ended()) << tmux.capture();

  // The final screen stays on the terminal's normal screen (its first row
  // may have scrolled off into the history).
  const Rows lines = cellsOfCapture(tmux.capture(true));
  std::size_t top = lines.size();
  for (std::size_t line = 0; line < lines.size(); ++line) {
    std::u32string text;
    for (const Cell& cell : lines[line]) text += cell.glyph;
    if (text.find(U"Talmor Statistics Generator") != std::u32string::npos) top = line;
  }
  ASSERT_LT(top, lines.size()) << tmux.capture(true);
  const Rows ended(lines.begin() + static_cast<std::ptrdiff_t>(top), lines.end());
  ASSERT_NO_FATAL_FAILURE(expectExplicitColours(ended, 0, true, "at the end"));
  const std::map<int, std::vector<std::uint8_t>> attributes =
      attributesOfAnsi(h.readFile("TALMOR.ANS"));
  ASSERT_EQ(attributes.size(), 19u);
  std::set<std::uint8_t> shown;
  for (const auto& [row, cells] : attributes) {
    for (std::size_t column = 0; column < 80; ++column) {
      const Cell& cell = ended[static_cast<std::size_t>(row - 1)][column];
      const std::uint8_t attribute = cells[column];
      EXPECT_TRUE(sameLook(cell, standardLook(attribute)))
          << "row " << row << " column " << column + 1 << ": attribute " << int(attribute)
          << " shown as " << cell.look;
      shown.insert(attribute);
    }
  }
  // The screen shows many attributes, light grey on black among them.
  EXPECT_GE(shown.size(), 8u);
  EXPECT_EQ(shown.count(0x07), 1u);
  const Look grey = standardLook(0x07);

  // Rows the .ANS leaves out: the shade columns of rows 2-5 in light grey
  // on black, the message row's error in light red and "Completed!" in
  // cyan, the status line in light cyan after blanks in light grey.
  for (std::size_t row = 1; row <= 4; ++row) {
    for (std::size_t column : {0u, 79u}) {
      EXPECT_EQ(ended[row][column].glyph, U'\u2592');
      EXPECT_TRUE(sameLook(ended[row][column], grey)) << "row " << row + 1;
    }
  }
  const std::vector<Cell>& message = ended[23];
  for (std::size_t column = 0; column < 68; ++column) {
    if (message[column].glyph == U' ') continue;
    EXPECT_TRUE(sameLook(message[column], standardLook(0x0C)))
        << "row 24 column " << column + 1 << ": " << message[column].look;
  }
  for (std::size_t column = 68; column < 80; ++column) {
    EXPECT_TRUE(sameLook(message[column], standardLook(0x03)))
        << "row 24 column " << column + 1 << ": " << message[column].look;
  }
  const std::vector<Cell>& status = ended[24];
  std::size_t text = 0;
  while (text < 80 && status[text].glyph == U' ') ++text;
  ASSERT_LT(text, 80u);
  EXPECT_GT(text, 0u);
  for (std::size_t column = 0; column < 80; ++column) {
    EXPECT_TRUE(sameLook(status[column], standardLook(column < text ? 0x07 : 0x0B)))
        << "row 25 column " << column + 1 << ": " << status[column].look;
  }
}

}  // namespace
}  // namespace talmor
