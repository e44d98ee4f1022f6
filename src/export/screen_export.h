// ScreenExport: the finished Processing Window as the report's screen copy
// and as the BBS screens ".ASC" (line characters kept), ".ANS" (ANSI
// colours) and ".ASL" (plain 7-bit characters). The BBS screens go to
// callers' terminals: a cell byte that is a control code (below 32, or 127)
// is written there as "?", so the only escape sequences in a ".ANS" are its
// own colour sequences; the report's copy keeps every byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/output_lock.h"

namespace talmor {

class TextOutput;
class TextScreen;
class OpenFiles;
class OutputSet;

struct ScreenExport {
  // When bbsDirectory (ending in a separator) is not empty, writes
  // TALMOR<node>.ASC, .ANS and .ASL there, in that order, each as a new
  // file; once all three are written they replace the old ones, so that
  // the screens shown are always of one run. Runs on one directory and
  // node take turns: the screens are written while this run holds the
  // lock ".TALMOR<node>.lock" beside them (see output_lock.h; none when
  // that lock is `heldLock` already, and the screens go unlocked where the
  // lock file cannot be made). `escape` is asked during the wait as
  // OutputLock::acquire asks it. The wait lasts at most waitSeconds;
  // then `lockBusy` is called with the lock file's path, to end the run
  // (without one, or when it returns, Failure 55). Throws Aborted when the
  // wait is ended, the Failure of the file layer when a file cannot be
  // created or written; the old screens then stay. With `into`, the three
  // written files and the lock are handed to that set instead, to be put
  // in place (and the lock let go) with the run's other outputs.
  static void writeScreenFiles(TextScreen& screen, std::string_view bbsDirectory,
                               std::string_view nodeText, OpenFiles& openFiles,
                               const OutputLock* heldLock = nullptr,
                               const std::function<bool()>& escape = {},
                               int waitSeconds = OutputLock::kDefaultWaitSeconds,
                               const std::function<void(const std::string&)>& lockBusy = {},
                               OutputSet* into = nullptr);
  // Row 23, an empty line and rows 6-22 (columns 2-79, line characters
  // kept); with bbsStyle (the ".ASC" screen) the title bar in a box first,
  // the dashes of row 23 blanked and control codes written as "?". Lines
  // end in CR LF.
  static void writeBoxedText(TextScreen& screen, TextOutput& file,
                             bool bbsStyle);
  // The same rows in plain 7-bit characters (toPlainAscii), the title bar
  // between two dashed lines, every "-" of row 23 blanked, control codes
  // written as "?".
  static void writePlainText(TextScreen& screen, TextOutput& file);
  // The ANSI screen: rows 1, 6-22 and 23 (columns 1-80) with colour
  // sequences, shade lines in place of the rows left out, control codes
  // written as "?"; no line ends.
  static void writeAnsi(TextScreen& screen, TextOutput& file);
  // ESC "[", "0;" or "1;" (bright), "5;" (blink), foreground ";" background "m".
  static std::string ansiSequence(std::uint8_t attribute);
  // The plain character for a line, block or shade character.
  static std::uint8_t toPlainAscii(std::uint8_t character);
};

}  // namespace talmor
