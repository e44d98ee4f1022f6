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
  // Appends the screen copy to the report; when bbsDirectory is not empty
  // also writes TALMOR<node>.ASC, .ANS and .ASL there, each closed before
  // the next. Throws Failure when a file cannot be created or written.
  static void exportScreens(TextScreen& screen, TextOutput& report,
                            std::string_view bbsDirectory,
                            std::string_view nodeText, OpenFiles& openFiles);
  static void writeBoxedText(TextScreen& screen, TextOutput& file,
                             bool bbsStyle);
  static void writePlainText(TextScreen& screen, TextOutput& file);
  static void writeAnsi(TextScreen& screen, TextOutput& file);
  static std::string ansiSequence(std::uint8_t attribute);
  static std::uint8_t toPlainAscii(std::uint8_t character);
};

}  // namespace talmor
