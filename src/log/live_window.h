// LiveWindow: rows 3-5 of the Processing Window show the last three lines
// read, the newest at the bottom, coloured by their kind.
//
// show() runs for every line read, so it only keeps the line; the rows are
// put into the cells when the screen is shown or read back (see
// DeferredPainter), exactly as if every line had been drawn.
#pragma once

#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace talmor {

class LiveWindow : public DeferredPainter {
 public:
  // Takes the line just read (before it is split) and marks the screen's
  // painters due; the lines move up one row. Leaves colour 2 on 0. Keeps
  // the first 75 characters of each line (74 are shown, a 75th marks a
  // longer line), so it allocates nothing once its buffers have that size.
  void show(TextScreen& screen, std::string_view line);
  // The first 75 characters of the line read one read before the newest
  // (row 4), of the one two reads before, and of the newest.
  const std::string& previous() const { return previous_; }
  const std::string& older() const { return older_; }
  const std::string& current() const { return current_; }

  // Draws rows 3-5 when a line came since the last paint: each row blank
  // over columns 3-78, the first 74 characters of its line from column 4 in
  // the line's colour, ">" in 14 on 0 at 5,77 for a newest line of more than
  // 74 characters.
  void paint(TextScreen& screen) override;

  // The colour attribute of a line's class (error, note, "=" line, other).
  static std::uint8_t lineAttribute(std::string_view line);

 private:
  std::string older_;
  std::string previous_;
  std::string current_;
  bool dirty_ = false;
};

}  // namespace talmor
