/*
 * Keeps the start of the last three lines in a ring of fixed slots and draws them only when a
 * paint is due. show() fills the next slot, sets dirty_ and marks the screen; paint() does nothing
 * unless dirty_ is set, and otherwise blanks the three rows and writes the lines from oldest to
 * newest.
 */
#include "screen/live_window.h"

#include <algorithm>

#include "platform/text_chars.h"

namespace talmor {
namespace {

constexpr int kFirstRow = 3;
constexpr int kShownCharacters = 74;
constexpr std::uint8_t kError = makeAttribute(12, 0);
constexpr std::uint8_t kNote = makeAttribute(14, 0);
constexpr std::uint8_t kDefault = makeAttribute(2, 0);

void showLine(TextScreen& screen, int row, std::string_view line) {
  screen.locate(row, 4);
  screen.setAttribute(LiveWindow::lineAttribute(line));
  screen.write(line.substr(0, kShownCharacters));
  screen.setAttribute(kDefault);
}

}  // namespace

void LiveWindow::show(TextScreen& screen, std::string_view line) {
  KeptLine& slot = nextSlot();
  slot.size = std::min(line.size(), kKept);
  std::copy_n(line.data(), slot.size, slot.text.data());
  dirty_ = true;
  screen.markDeferred();
  screen.setColour(2, 0);
}

void LiveWindow::paint(TextScreen& screen) {
  if (!dirty_) return;
  dirty_ = false;
  screen.setAttribute(kDefault);
  for (int row = kFirstRow; row < kFirstRow + 3; ++row) {
    screen.locate(row, 3);
    screen.repeat(' ', 76);
    screen.lineEnd();
  }
  showLine(screen, kFirstRow, older());
  showLine(screen, kFirstRow + 1, previous());
  showLine(screen, kFirstRow + 2, current());
  // A kept size of 75 is enough to tell that the line was longer than 74. The text fills columns 4
  // to 77, so the mark takes the place of its 74th character.
  if (current().size() > kShownCharacters) {
    screen.locate(kFirstRow + 2, 77);
    screen.setAttribute(kNote);
    screen.write(">");
  }
  screen.setAttribute(kDefault);
}

std::uint8_t LiveWindow::lineAttribute(std::string_view line) {
  if (line.empty()) return kDefault;
  switch (line.front()) {
    case '?':
    case '!':
      return kError;
    case '%':
      return textChars(line, 13, 17) != "FREQ:" ? kNote : kDefault;
    case '=':
      // Columns count from 1: the mark, a blank, eight characters of time and two blanks put the
      // word at 13. The blank in "CONNECT " is part of the match, so a line ending in the bare
      // word is coloured as a note.
      return textChars(line, 13, 16) != "RING" && textChars(line, 13, 20) != "CONNECT " &&
                     textChars(line, 13, 17) != "DFRS:"
                 ? kNote
                 : kDefault;
    default:
      return kDefault;
  }
}

}  // namespace talmor
