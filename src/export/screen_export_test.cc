/*
 * Checks the report's screen copy and the three BBS screens against the cells of the screen they
 * are made from. The fixture draws the initial window; a test may then change cells, export into a
 * temporary directory and read the files back. The text files are compared line by line, while the
 * ANSI file is first decoded into cells with their attributes. Two tests need no files and check
 * the character table and the colour sequences alone. The last ones cover what the directory holds
 * after an export, a repeated one or a failed one.
 */
#include "export/screen_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "platform/open_files.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/processing_window.h"
#include "support/temp_directory.h"

namespace talmor {
namespace {

std::string rep(unsigned char c, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

// Splits a text file into its lines; every line must end in CR LF.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    // The check above only records a failure. Without this break, npos + 2 would wrap round to 1
    // and the loop would go over the text again.
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    // Either character alone inside a line is an error too, such as a CR that came from a cell.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    result.push_back(line);
    start = end + 2;
  }
  return result;
}

// Sorted because a directory is listed in no fixed order. Directories are listed as well as files,
// which the failure test relies on for its blockers.
std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Google Test builds a new fixture for each test, so each one starts with its own directory and a
// freshly drawn window.
class ScreenExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.clear();
    ProcessingWindow::draw(screen, "2.11");
    // Kept without a separator at its end. Tests add the "/" themselves, because writeScreenFiles
    // joins the file name directly to the directory it is given.
    bbs = h.path() + "/BBS";
    ASSERT_EQ(::mkdir(bbs.c_str(), 0755), 0);
  }

  // Exports into the BBS directory (or none) and returns the report copy.
  std::string exportAll(std::string_view bbsDirectory, std::string_view node = "") {
    TextOutput report;
    report.create(h.path("REPORT.TXT"), openFiles);
    // As the run does: the report's copy, then the BBS screens.
    ScreenExport::writeBoxedText(screen, report, false);
    // With the remaining arguments left at their defaults, the call takes the lock itself and puts
    // the three files in place before it returns.
    ScreenExport::writeScreenFiles(screen, bbsDirectory, node, openFiles);
    report.close();
    return h.readFile("REPORT.TXT");
  }

  std::string bbsFile(std::string_view name) {
    return h.readFile("BBS/" + std::string(name));
  }

  TempDirectory h;
  TextScreen screen;
  OpenFiles openFiles;
  std::string bbs;
};

// Columns 3-78 of row 1, 76 characters, without the cell at either end. The "2.11" is the text
// that SetUp passes to draw.
const std::string kTitle =
    " Talmor Statistics Generator    2.11   Jorin Vask 9:999/99 vask@example.com ";

TEST_F(ScreenExportTest, TextRenderingsOfTheInitialWindow) {
  const std::vector<std::string> report = lines(exportAll(bbs + "/"));
  const std::vector<std::string> boxed = lines(bbsFile("TALMOR.ASC"));
  const std::vector<std::string> plain = lines(bbsFile("TALMOR.ASL"));
  // The report has row 23, an empty line and the 17 rows 6-22. The BBS texts have three title
  // lines before these, which makes 22.
  ASSERT_EQ(report.size(), 19u);
  ASSERT_EQ(boxed.size(), 22u);
  ASSERT_EQ(plain.size(), 22u);
  for (const auto* file : {&report, &boxed, &plain}) {
    for (const std::string& line : *file) {
      // Columns 2-79 make 78 characters, and trailing blanks are kept.
      EXPECT_TRUE(line.empty() || line.size() == 78) << line;
    }
  }

  const std::string polls = " Incoming/Outgoing Polls ";
  struct Line {
    const std::vector<std::string>* file;
    std::size_t index;
    std::string text;
  };
  // The index of a panel row is row - 4 in the report and row - 1 in the BBS texts, so 18 and 21
  // both mean row 22. In the plain text the title has "*" at both ends because the cells there
  // hold byte 254.
  const Line expected[] = {
      {&report, 0, rep(0xC4, 9) + rep(' ', 25) + rep(0xC4, 2) + " to " + rep(0xC4, 2) +
                       rep(' ', 25) + rep(0xC4, 11)},
      {&report, 1, ""},
      {&report, 2, "\xD5" + rep(0xCD, 25) + polls + rep(0xCD, 26) + "\xB8"},
      {&report, 18, "\xD4" + rep(0xCD, 37) + "\xCF" + rep(0xCD, 38) + "\xBE"},
      {&boxed, 0, "\xDA" + rep(0xC4, 76) + "\xBF"},
      {&boxed, 1, "\xB3" + kTitle + "\xB3"},
      {&boxed, 2, "\xC0" + rep(0xC4, 76) + "\xD9"},
      {&boxed, 3, rep(' ', 37) + "to" + rep(' ', 39)},
      {&boxed, 4, ""},
      {&boxed, 5, "\xD5" + rep(0xCD, 25) + polls + rep(0xCD, 26) + "\xB8"},
      {&boxed, 21, "\xD4" + rep(0xCD, 37) + "\xCF" + rep(0xCD, 38) + "\xBE"},
      {&plain, 0, rep('-', 78)},
      {&plain, 1, "*" + kTitle + "*"},
      {&plain, 2, rep('-', 78)},
      {&plain, 3, rep(' ', 37) + "to" + rep(' ', 39)},
      {&plain, 4, ""},
      {&plain, 5, "+" + rep('-', 25) + polls + rep('-', 26) + "+"},
      {&plain, 6, "| Pollers/ings  TX/RX bytes TX/RX Rate|  Pollers/ings  TX/RX bytes TX/RX Rate|"},
      {&plain, 11, "|" "12.0:  0/  0    0k/   0k    0/   0CPS| 28.8:  0/  0    0k/   0k    0/   0CPS|"},
      {&plain, 17, "|" "2.4:  0 12.0:  0  21.6:  0  31.2:  0 | Poller:  0:00 Polling:  0:00 $  0.00 |"},
      {&plain, 21, "+" + rep('-', 37) + "+" + rep('-', 38) + "+"},
  };
  for (const Line& l : expected) {
    EXPECT_EQ((*l.file)[l.index], l.text) << l.index;
  }
  // Below row 6 both boxed renderings show the rows as the screen holds them.
  for (int row = 7; row <= 22; ++row) {
    // Row 6 is left out of this loop because its two end cells are exported as corners and so
    // differ from the screen.
    std::string cells;
    for (int column = 2; column <= 79; ++column) {
      cells.push_back(static_cast<char>(screen.charAt(row, column)));
    }
    EXPECT_EQ(report[static_cast<std::size_t>(row - 4)], cells) << row;
    EXPECT_EQ(boxed[static_cast<std::size_t>(row - 1)], cells) << row;
  }
}

// Three treatments of one row: the report keeps all its bytes, ".ASC" blanks only byte 196 and so
// keeps the hyphens of the date, and ".ASL" turns 196 into "-" first and then blanks every "-",
// the date's own included. Bytes 0x82 and 0xDC (220) stay in all three, as 220 lies beyond the
// range 180-218 that becomes "+".
TEST_F(ScreenExportTest, DateRowKeepsWhatEachRenderingKeeps) {
  screen.setColour(14, 0);
  screen.locate(23, 12);
  screen.write("05-Jan-1996 \x82\xDC");
  screen.locate(23, 27);
  screen.write("09:15:00");
  exportAll(bbs + "/");
  // The first text fills columns 12-25 and the second starts at 27, so one blank stands between
  // them. Column 12 is index 10 of a line.
  const std::string texts = "05-Jan-1996 \x82\xDC 09:15:00";
  const std::string report = lines(h.readFile("REPORT.TXT"))[0];
  const std::string boxed = lines(bbsFile("TALMOR.ASC"))[3];
  const std::string plain = lines(bbsFile("TALMOR.ASL"))[3];
  EXPECT_EQ(report, rep(0xC4, 9) + " " + texts + rep(' ', 1) + rep(0xC4, 2) + " to " +
                        rep(0xC4, 2) + rep(' ', 25) + rep(0xC4, 11));
  EXPECT_EQ(boxed, rep(' ', 10) + texts + rep(' ', 4) + "to" + rep(' ', 39));
  EXPECT_EQ(plain, rep(' ', 10) + "05 Jan 1996 \x82\xDC 09:15:00" + rep(' ', 4) + "to" +
                       rep(' ', 39));
}

// The "+" codes are listed one by one, not as a range, so that 186, 196 and 205, which lie between
// them but have characters of their own, are seen to be exceptions.
TEST(ScreenExport, PlainAsciiTable) {
  std::map<int, int> table;
  for (int c : {176, 177, 178, 219}) table[c] = ' ';
  for (int c : {179, 186}) table[c] = '|';
  for (int c : {196, 205}) table[c] = '-';
  for (int c : {180, 181, 182, 183, 184, 185, 187, 188, 189, 190, 191, 192,
                193, 194, 195, 197, 198, 199, 200, 201, 202, 203, 204, 206,
                207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218}) {
    table[c] = '+';
  }
  table[254] = '*';
  table[224] = 'a';
  table[225] = 'b';
  for (int c = 0; c < 256; ++c) {
    const auto it = table.find(c);
    // A code that is not in the table must come back unchanged, control codes included: writing
    // those as "?" is a separate step of the export.
    const int expected = it == table.end() ? c : it->second;
    EXPECT_EQ(ScreenExport::toPlainAscii(static_cast<std::uint8_t>(c)), expected) << c;
  }
}

TEST(ScreenExport, AnsiSequences) {
  // Together the cases use each of the eight colours as foreground and as background. Example: 30
  // is 16 + 8 + 6, so background 1 gives 44, the bright bit gives "1;" and foreground 6 gives 33.
  const std::pair<int, std::string> cases[] = {
      {7, "0;37;40"},     {11, "1;36;40"},    {30, "1;33;44"},
      {112, "0;30;47"},   {117, "0;35;47"},   {135, "0;5;37;40"},
      {143, "1;5;37;40"}, {15, "1;37;40"},    {0x21, "0;34;42"},
      {0x36, "0;33;46"},  {0x44, "0;31;41"},  {0x52, "0;32;45"},
      {0x65, "0;35;43"},  {0xFC, "1;5;31;47"},
  };
  for (const auto& [attribute, parameters] : cases) {
    EXPECT_EQ(ScreenExport::ansiSequence(static_cast<std::uint8_t>(attribute)),
              "\x1B[" + parameters + "m")
        << attribute;
  }
}

// One exported cell of the ANSI file: its character, the attribute that the
// sequences in force give it, and whether a sequence stood right before it.
struct AnsiCell {
  std::uint8_t character;
  // Packed as on the screen: foreground in bits 0-2, 8 for bright, background in bits 4-6, 128 for
  // blink. It is -1 before the first colour sequence.
  int attribute;
  bool sequenceBefore;
};

// Turns "3x" or "4x" back into the screen's colour number. ANSI and the screen have red and blue,
// and also yellow and cyan, in swapped places: "34" is screen colour 1 and "31" is 4.
int decodeColour(std::string_view code) {
  static constexpr int kAnsiToScreen[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiToScreen[code[1] - '0'];
}

// Reads the file as a terminal would, as far as this export needs: each byte outside a sequence is
// one cell, in the colours last set. The bytes of the sequences are counted apart, so that the
// caller can account for the whole file.
std::vector<AnsiCell> decodeAnsi(const std::string& file, std::size_t& sequenceBytes) {
  std::vector<AnsiCell> cells;
  int attribute = -1;
  bool pending = false;
  sequenceBytes = 0;
  std::size_t i = 0;
  while (i < file.size()) {
    if (file[i] != '\x1B') {
      cells.push_back({static_cast<std::uint8_t>(file[i]), attribute, pending});
      pending = false;
      ++i;
      continue;
    }
    // The export uses two kinds of sequence, "m" for colours and "J" for clearing the screen, so
    // the first of these letters ends one.
    const std::size_t end = file.find_first_of("mJ", i);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated sequence at " << i;
      break;
    }
    // Leaves out the ESC and "[" in front and the final letter, for example "0;37;40".
    const std::string parameters = file.substr(i + 2, end - i - 2);
    sequenceBytes += end + 1 - i;
    const bool clear = file[end] == 'J';
    i = end + 1;
    if (clear) {
      EXPECT_EQ(parameters, "2");
      continue;
    }
    // The colours start at -1, so that a sequence naming no foreground or no background is caught
    // by the two checks after the loop.
    int bright = 0, blink = 0, foreground = -1, background = -1;
    std::size_t from = 0;
    // The "<=" lets an empty parameter after a trailing ";" be looked at, and it then fails the
    // check for "0". After the last parameter, from is size + 1 and the loop ends.
    while (from <= parameters.size()) {
      std::size_t to = parameters.find(';', from);
      if (to == std::string::npos) to = parameters.size();
      const std::string p = parameters.substr(from, to - from);
      if (p == "1") bright = 8;
      else if (p == "5") blink = 128;
      else if (p.size() == 2 && p[0] == '3') foreground = decodeColour(p);
      else if (p.size() == 2 && p[0] == '4') background = decodeColour(p);
      else EXPECT_EQ(p, "0");
      from = to + 1;
    }
    EXPECT_GE(foreground, 0);
    EXPECT_GE(background, 0);
    // For "1;33;44" this gives 6 | 8 | 1 << 4, which is 30.
    attribute = foreground | bright | (background << 4) | blink;
    // Holds until the next cell takes it over. The clearing sequence does not set it, as it sets
    // no colour.
    pending = true;
  }
  return cells;
}

TEST_F(ScreenExportTest, AnsiFileShowsTheScreenCells) {
  // A colour change on blanks only still needs its sequence.
  screen.locate(23, 20);
  screen.setColour(1, 7);
  screen.write("  ");
  exportAll(bbs + "/");
  const std::string file = bbsFile("TALMOR.ANS");

  // The blank in column 1 and the 0xFE in column 2 share one attribute, so a single sequence
  // covers both; the next one comes at column 3, where the title begins.
  const std::string start = "\x1B[2J\x1B[0;35;47m \xFE\x1B[0;30;47m Talmor Statistics";
  EXPECT_EQ(file.substr(0, start.size()), start);
  const std::string reset = "\x1B[0;37;40m";
  // The file ends with the reset itself, with no line end after it.
  EXPECT_EQ(file.substr(file.size() - reset.size()), reset);

  // What the file should show: 21 lines of 80 cells; each block starts
  // afresh, within a block a sequence stands before each change.
  struct Expected {
    std::uint8_t character;
    int attribute;
  };
  std::vector<std::vector<Expected>> blocks;
  auto rowCells = [&](int row) {
    std::vector<Expected> cells;
    for (int column = 1; column <= 80; ++column) {
      // The screen holds the ends of a divider in row 6, while the export writes the corners of a
      // frame there.
      std::uint8_t c = screen.charAt(row, column);
      if (row == 6 && column == 2) c = 0xD5;
      if (row == 6 && column == 79) c = 0xB8;
      cells.push_back({c, screen.attrAt(row, column)});
    }
    return cells;
  };
  const std::vector<Expected> shade(80, Expected{0xB1, 7});
  blocks.push_back(rowCells(1));
  blocks.push_back(shade);
  // Rows 6-22 form one block, because the remembered attribute runs on from the end of one row to
  // the start of the next: no sequence is expected there unless the colour changes.
  blocks.emplace_back();
  for (int row = 6; row <= 22; ++row) {
    const auto cells = rowCells(row);
    blocks.back().insert(blocks.back().end(), cells.begin(), cells.end());
  }
  blocks.push_back(shade);
  blocks.push_back(rowCells(23));

  std::size_t sequenceBytes = 0;
  const std::vector<AnsiCell> cells = decodeAnsi(file, sequenceBytes);
  // A line end would be decoded as two more cells, so the exact count also shows that there is
  // none.
  ASSERT_EQ(cells.size(), 21u * 80u);
  EXPECT_EQ(file.size(), 21u * 80u + sequenceBytes);
  std::size_t at = 0;
  for (const auto& block : blocks) {
    for (std::size_t i = 0; i < block.size(); ++i, ++at) {
      EXPECT_EQ(cells[at].character, block[i].character) << at;
      EXPECT_EQ(cells[at].attribute, block[i].attribute) << at;
      // Compared both ways, so a missing sequence fails and so does a needless one. The first cell
      // of a block needs one even in an unchanged colour, as the export forgets its attribute
      // after each shade line.
      const bool change = i == 0 || block[i].attribute != block[i - 1].attribute;
      EXPECT_EQ(cells[at].sequenceBefore, change) << at;
    }
  }
}

// Control codes in the cells (log text on the screen, such as a date with
// ESC, BEL or NUL in it) reach no caller: each BBS screen writes them as
// "?" where the cell stands, while the report's copy keeps the bytes.
TEST_F(ScreenExportTest, ControlCodesInCellsAreQuestionMarksInTheBbsScreens) {
  // 0 and 31 are the ends of the range below 32, and 127 is the one code above it that is
  // replaced. 10 and 13 would also break the lines of the text files.
  const std::uint8_t codes[] = {0, 1, 7, 8, 9, 10, 12, 13, 26, 27, 31, 127};
  struct Place {
    int row;
    int column;
  };
  // The title bar, the date row, a panel row, and the first column (in
  // the ANSI screen only).
  const Place places[] = {{1, 40}, {23, 30}, {10, 50}, {10, 1}};
  for (const std::uint8_t code : codes) {
    SCOPED_TRACE(static_cast<int>(code));
    // Drawn anew for each code, so that only the current one is on the screen.
    screen.clear();
    ProcessingWindow::draw(screen, "2.11");
    for (const Place& p : places) screen.setCell(p.row, p.column, code, 0x1E);
    // The report's copy as bytes (a CR or LF in a cell stays one): row 23
    // in 78 columns and its line end, an empty line, rows 6-22.
    const std::string report = exportAll(bbs + "/");
    const std::vector<std::string> boxed = lines(bbsFile("TALMOR.ASC"));
    const std::vector<std::string> plain = lines(bbsFile("TALMOR.ASL"));
    // Each full line is 78 characters and CR LF, and the empty line is CR LF alone. The report is
    // counted in bytes because lines() would split or reject it when the code is 10 or 13.
    ASSERT_EQ(report.size(), 80u + 2u + 17u * 80u);
    ASSERT_EQ(boxed.size(), 22u);
    ASSERT_EQ(plain.size(), 22u);
    const char raw = static_cast<char>(code);
    EXPECT_EQ(report[30 - 2], raw);
    // Row 23 and the empty line take the first 82 bytes, so row 10, column 50 is at 82 + 4 * 80 +
    // 48 = 450.
    EXPECT_EQ(report[82 + (10 - 6) * 80 + 50 - 2], raw);
    EXPECT_EQ(boxed[1][40 - 2], '?');  // the title box starts at column 3
    EXPECT_EQ(boxed[3][30 - 2], '?');
    EXPECT_EQ(boxed[10 - 1][50 - 2], '?');
    EXPECT_EQ(plain[1][40 - 2], '?');
    EXPECT_EQ(plain[3][30 - 2], '?');
    EXPECT_EQ(plain[10 - 1][50 - 2], '?');
    for (const auto* file : {&boxed, &plain}) {
      for (const std::string& line : *file) {
        for (const char c : line) {
          // The cast is needed where char is signed: line characters above 127 would be negative
          // there and count as below 32.
          EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << line;
        }
      }
    }
    std::size_t sequenceBytes = 0;
    const std::vector<AnsiCell> cells = decodeAnsi(bbsFile("TALMOR.ANS"), sequenceBytes);
    ASSERT_EQ(cells.size(), 21u * 80u);
    // Rows 1 and 6-22 are the first 1 + 1 + 17 lines of 80 cells.
    EXPECT_EQ(cells[40 - 1].character, '?');
    EXPECT_EQ(cells[(2 + 10 - 6) * 80 + 50 - 1].character, '?');
    EXPECT_EQ(cells[(2 + 10 - 6) * 80].character, '?');
    EXPECT_EQ(cells[20 * 80 + 30 - 1].character, '?');
    for (const AnsiCell& cell : cells) {
      EXPECT_FALSE(cell.character < 32 || cell.character == 127);
    }
  }
}

TEST_F(ScreenExportTest, ReExportOverALongerAnsiFile) {
  exportAll(bbs + "/");
  const std::string fresh = bbsFile("TALMOR.ANS");
  // Three times the length, so that any rest of the old file after the new text would show in the
  // comparison.
  h.writeFile("BBS/TALMOR.ANS", std::string(fresh.size() * 3, 'x'));
  exportAll(bbs + "/");
  EXPECT_EQ(bbsFile("TALMOR.ANS"), fresh);
}

TEST_F(ScreenExportTest, FileNamesCarryTheNodeText) {
  struct Case {
    std::string node;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"12", {"TALMOR12.ANS", "TALMOR12.ASC", "TALMOR12.ASL"}},
      {"", {"TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the listing holds the files of this case alone.
    std::filesystem::remove_all(bbs);
    ASSERT_EQ(::mkdir(bbs.c_str(), 0755), 0);
    const std::vector<std::string> report = lines(exportAll(bbs + "/", c.node));
    EXPECT_EQ(report.size(), 19u);
    // The whole listing is compared, so a lock file or an unfinished file left behind would fail
    // here too.
    EXPECT_EQ(entries(bbs), c.names) << c.node;
  }
}

TEST_F(ScreenExportTest, WithoutBbsDirectoryOnlyTheReportCopy) {
  const std::vector<std::string> before = entries(h.path());
  const std::vector<std::string> report = lines(exportAll(""));
  EXPECT_EQ(report.size(), 19u);
  std::vector<std::string> expected = before;
  expected.push_back("REPORT.TXT");
  std::sort(expected.begin(), expected.end());
  // REPORT.TXT is the only new entry: an empty directory text makes writeScreenFiles return before
  // it takes a lock or creates a file.
  EXPECT_EQ(entries(h.path()), expected);
  EXPECT_TRUE(entries(bbs).empty());
}

TEST_F(ScreenExportTest, AFailureLeavesTheOldScreens) {
  struct Case {
    // Added to the path of the BBS directory, so "/" is that directory itself.
    std::string directory;
    std::string blocker;           // a directory in the way of one file
    std::vector<std::string> old;  // screens of an earlier run
    int code;
    // What the directory must hold afterwards, the blocker included.
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"/MISSING/", "", {}, kCodePathNotFound, {}},
      // The .ASC file written before is dropped: the screens of a run are
      // put in place together or not at all.
      {"/", "TALMOR.ANS", {}, kCodePathFileAccess, {"TALMOR.ANS"}},
      {"/", "TALMOR.ASL", {"TALMOR.ASC", "TALMOR.ANS"}, kCodePathFileAccess,
       {"TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(bbs);
    ASSERT_EQ(::mkdir(bbs.c_str(), 0755), 0);
    if (!c.blocker.empty()) {
      ASSERT_EQ(::mkdir((bbs + "/" + c.blocker).c_str(), 0755), 0);
    }
    // The text names the file, so that the last check can tell an old screen from a new one. With
    // ".ASL" blocked, the other two are already written in full when the failure comes, and the
    // old ones must still be there.
    for (const std::string& name : c.old) h.writeFile("BBS/" + name, "old " + name);
    TextOutput report;
    report.create(h.path("REPORT.TXT"), openFiles);
    // Stays 0 when nothing is thrown, which the comparison with the expected code then reports.
    int code = 0;
    try {
      // exportAll is not used here, because a Failure would leave it before the report is closed
      // and read.
      ScreenExport::writeBoxedText(screen, report, false);
      ScreenExport::writeScreenFiles(screen, bbs + c.directory, "", openFiles);
    } catch (const Failure& failure) {
      code = failure.code;
    }
    report.close();
    EXPECT_EQ(code, c.code) << c.directory;
    // The report's copy is complete although the screens failed.
    EXPECT_EQ(lines(h.readFile("REPORT.TXT")).size(), 19u);
    EXPECT_EQ(entries(bbs), c.left);
    for (const std::string& name : c.old) EXPECT_EQ(bbsFile(name), "old " + name);
  }
}

}  // namespace
}  // namespace talmor
