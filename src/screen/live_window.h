// LiveWindow: rows 3-5 of the Processing Window show the last three lines
// read, the newest at the bottom, coloured by their kind.
//
// show() runs for every line read, so it only keeps the line; the rows are
// put into the cells when the screen is shown or read back (see
// DeferredPainter), exactly as if every line had been drawn.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/byte_mask.h"

#include "platform/text_screen.h"

namespace talmor {

class LiveWindow : public DeferredPainter {
 public:
  // The characters of a line that the window keeps: the 74 it shows and
  // one more to tell that the line is longer (all that any reader of the
  // kept lines looks at).
  static constexpr std::size_t kKept = 75;
  static_assert(kKept >= kMaskReach);

  // Takes the line just read (before it is split) and marks the screen's
  // painters due; the lines move up one row. Leaves colour 2 on 0. Copies
  // at most kKept characters and never allocates.
  void show(TextScreen& screen, std::string_view line);
  // show() for a line that kMaskReach readable bytes follow (a line of the
  // log reader's buffer): the line's start is copied as one block of fixed
  // size, which needs no call for the copy. All kKept bytes are readable
  // once the line has kKept - kMaskReach characters.
  void showRead(TextScreen& screen, std::string_view line) {
    KeptLine& slot = nextSlot();
    slot.size = std::min(line.size(), kKept);
    if (line.size() >= kKept - kMaskReach) {
      std::memcpy(slot.text.data(), line.data(), kKept);
    } else {
      std::memcpy(slot.text.data(), line.data(), kMaskReach);
    }
    dirty_ = true;
    screen.markDeferred();
    screen.setColour(2, 0);
  }
  // The first kKept characters of the line read one read before the
  // newest (row 4), of the one two reads before (row 3) and of the newest.
  std::string_view previous() const { return kept(1); }
  std::string_view older() const { return kept(2); }
  std::string_view current() const { return kept(0); }

  // Draws rows 3-5 when a line came since the last paint: each row blank
  // over columns 3-78, the first 74 characters of its line from column 4 in
  // the line's colour, ">" in 14 on 0 at 5,77 for a newest line of more than
  // 74 characters.
  void paint(TextScreen& screen) override;

  // The colour attribute of a line's class (error, note, "=" line, other).
  static std::uint8_t lineAttribute(std::string_view line);

 private:
  struct KeptLine {
    std::array<char, kKept> text;
    std::size_t size = 0;
  };

  // Moves the lines on: the oldest slot becomes the newest.
  KeptLine& nextSlot() {
    newest_ = newest_ == 2 ? 0 : newest_ + 1;
    return lines_[newest_];
  }
  // The line `age` reads before the newest (0: the newest).
  std::string_view kept(int age) const {
    const KeptLine& line = lines_[(newest_ + 3 - age) % 3];
    return {line.text.data(), line.size};
  }

  // Three slots used in turn, so that moving the lines on copies nothing.
  std::array<KeptLine, 3> lines_{};
  int newest_ = 0;
  bool dirty_ = false;
};

}  // namespace talmor
