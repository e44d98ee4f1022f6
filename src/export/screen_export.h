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
  // When bbsDirectory (ending in a separator) is not empty, writes
  // TALMOR<node>.ASC, .ANS and .ASL there, in that order, each as a new
  // file; once all three are written they replace the old ones, so that
  // the screens shown are always of one run. Throws the Failure of the
  // file layer when a file cannot be created or written; the old screens
  // then stay.
  static void writeScreenFiles(TextScreen& screen, std::string_view bbsDirectory,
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
