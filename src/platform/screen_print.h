// The TextScreen as terminal text: what the terminal console leaves on the
// normal screen at the end of an interactive run, so that the last state of
// the screen stays visible above the shell prompt, and the plain lines that
// a terminal which cannot place the cursor gets instead.
#pragma once

#include <cstdint>
#include <string>

namespace talmor {

class TextScreen;

// The ANSI colour number (0-7) of a screen colour 0-7 (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey).
int ansiColourOf(int colour);

// The rows of the screen as UTF-8 text with SGR colour sequences, each row
// ended by "\n" after a return to the terminal's own colours. Every cell
// is painted with its attribute's colours, light grey on black (7, the
// colours of a prompt) as 37 on 40 like any other, so that one attribute
// has one look whatever the terminal's own colours; bright foregrounds as
// 90-97 when `brightColours` is set, otherwise as bold. The first `columns`
// columns of a row are shown (at most 80), trailing blanks included; rows
// that hold only blanks in 7 at the bottom are left out. Empty when the
// whole screen is blank in 7.
std::string printedScreen(TextScreen& screen, int columns, bool brightColours);

// The rows of the screen as plain UTF-8 lines without colours, each ended
// by "\n", as the batch console prints message texts: blanks at the end of
// a row and rows left empty at the bottom are left out, whatever their
// colours. Empty when the whole screen is blank.
std::string plainScreen(TextScreen& screen);

}  // namespace talmor
