// ScreenExport: the finished Processing Window as the report's screen copy
// and as the BBS screens ".ASC" (line characters kept), ".ANS" (ANSI
// colours) and ".ASL" (plain 7-bit characters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

class TextOutput;
class TextScreen;
class OpenFiles;

struct ScreenExport {
  // Appends the screen copy to the report; when bbsDirectory (ending in a
  // separator) is not empty, also writes TALMOR<node>.ASC, .ANS (an old one
  // deleted first) and .ASL there, in that order, each closed before the
  // next. Throws the Failure of the file layer when a file cannot be
  // created or written; files already completed stay.
  static void exportScreens(TextScreen& screen, TextOutput& report,
                            std::string_view bbsDirectory,
                            std::string_view nodeText, OpenFiles& openFiles);
  // Row 23, an empty line and rows 6-22 (columns 2-79, line characters
  // kept); with bbsStyle the title bar in a box first and the dashes of
  // row 23 blanked. Lines end in CR LF.
  static void writeBoxedText(TextScreen& screen, TextOutput& file,
                             bool bbsStyle);
  // The same rows in plain 7-bit characters (toPlainAscii), the title bar
  // between two dashed lines, every "-" of row 23 blanked.
  static void writePlainText(TextScreen& screen, TextOutput& file);
  // The ANSI screen: rows 1, 6-22 and 23 (columns 1-80) with colour
  // sequences, shade lines in place of the rows left out; no line ends.
  static void writeAnsi(TextScreen& screen, TextOutput& file);
  // ESC "[", "0;" or "1;" (bright), "5;" (blink), foreground ";" background "m".
  static std::string ansiSequence(std::uint8_t attribute);
  // The plain character for a line, block or shade character.
  static std::uint8_t toPlainAscii(std::uint8_t character);
};

}  // namespace talmor
