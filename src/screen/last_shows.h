// LastShows: the figures a stretch of the window's operations shows, kept
// as the last figure of each cell, to be shown on the window at once.
//
// Played back from a record, a stretch of the log shows each figure many
// times, and only its last text in its cell, in the colour it was written
// in, is left of that. While a WindowView keeps its shows here
// (WindowView::keepShowsIn), it works out each figure's cell and colour
// as ever, but hands the figure here instead of writing it; the message
// row and the line counter too. showOn() then writes the last show of each cell on the window,
// in the order they were shown, which leaves the cells and the cursor as
// the shows one by one would have left them, provided that each cell's
// last text is the longest it was given in the stretch (a shorter one
// would have left the end of a longer one standing) and nothing came that
// cannot be kept (the first date and time, a message longer than its
// row): that is what kept() says.
//
// Nothing here throws but what showOn()'s writes throw.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/text_screen.h"
#include "screen/figure_cells.h"

namespace talmor {

class WindowView;

class LastShows {
 public:
  // A new stretch: nothing kept.
  void begin();

  // A show of the writer of the same name (figure_cells.h) of the cell
  // `cell`, written in colour `attribute`.
  void keepCount(ScreenCell cell, double value, std::uint8_t attribute) {
    keepValue(cell, Form::Count, value, attribute);
  }
  void keepByteTotal(ScreenCell cell, std::int64_t total, std::uint8_t attribute) {
    keepValue(cell, Form::ByteTotal, static_cast<double>(total), attribute).whole = total;
  }
  void keepFileCount(ScreenCell cell, double value, std::uint8_t attribute) {
    keepValue(cell, Form::FileCount, value, attribute);
  }
  void keepOnlineTime(ScreenCell cell, double major, double minor, std::uint8_t attribute);
  void keepCost(float costTotal, std::uint8_t attribute);
  // A message of WindowView::showMessage, the row blanked in `attribute`.
  // The pieces must live until showOn().
  void keepMessage(std::span<const std::string_view> pieces, std::uint8_t attribute);
  // The line counter moved on to `counter`.
  void keepLineCount(std::int32_t counter) {
    counter_ = counter;
    counted_ = true;
  }
  // Something came that cannot be kept.
  void cannotKeep() { kept_ = false; }

  // Whether showOn() leaves the window as the shows one by one would.
  bool kept() const;
  // Writes the kept shows on `view` in the order they were shown, each in
  // its colour, and the line counter; leaves the screen's colour as it
  // found it. Throws what the window's writes throw.
  void showOn(WindowView& view) const;

 private:
  static constexpr int kMaxShows = 250;  // more than the cells of the window
  static constexpr std::size_t kMaxPieces = 4;

  enum class Form : std::uint8_t { Count, ByteTotal, FileCount, OnlineTime, Cost, Message };
  struct Show {
    Form form;
    std::uint8_t attribute;
    ScreenCell cell;
    // The columns of its text and the most a show of the cell took in the
    // stretch; for counts and byte totals (whose texts grow with the value,
    // or are as long within a range of values) the least and the greatest
    // value shown instead.
    int length;
    int longest;
    std::uint64_t order;
    double least;
    double greatest;
    double value;
    double second;
    std::int64_t whole;
    std::array<std::string_view, kMaxPieces> pieces;
    std::size_t pieceCount;
  };

  // The show of `cell`, as the latest, its text `length` columns long.
  Show& take(ScreenCell cell, Form form, int length, std::uint8_t attribute);
  // The same for a count or byte total of `value`, whose length is found
  // when the stretch ends.
  Show& keepValue(ScreenCell cell, Form form, double value, std::uint8_t attribute);
  // Whether the last show of a cell is as long as every other show of the
  // cell in the stretch.
  static bool longestLast(const Show& show);

  bool kept_ = true;
  bool counted_ = false;
  std::int32_t counter_ = 0;
  std::uint64_t order_ = 0;
  int count_ = 0;
  std::array<Show, kMaxShows> shows_{};
  // The index in shows_ plus one of the show whose cell starts there.
  std::array<std::uint8_t, TextScreen::kRows * TextScreen::kColumns> showAt_{};
};

// Inline: a stretch keeps a show for nearly every operation.
inline LastShows::Show& LastShows::take(ScreenCell cell, Form form, int length,
                                        std::uint8_t attribute) {
  const int index = (cell.row - 1) * TextScreen::kColumns + (cell.column - 1);
  const int at = showAt_[index];
  Show* show = nullptr;
  if (at != 0) {
    show = &shows_[at - 1];
    // Another form in the cell is not kept.
    if (show->form != form) kept_ = false;
    show->longest = std::max(show->longest, length);
  } else if (count_ < kMaxShows) {
    show = &shows_[count_];
    show->cell = cell;
    show->longest = length;
    showAt_[index] = static_cast<std::uint8_t>(++count_);
  } else {
    // More cells than the window has: not kept (the show goes to the last).
    kept_ = false;
    show = &shows_[kMaxShows - 1];
  }
  show->form = form;
  show->attribute = attribute;
  show->length = length;
  show->order = ++order_;
  return *show;
}

inline LastShows::Show& LastShows::keepValue(ScreenCell cell, Form form, double value,
                                             std::uint8_t attribute) {
  const int at = showAt_[(cell.row - 1) * TextScreen::kColumns + (cell.column - 1)];
  const bool again = at != 0 && shows_[at - 1].form == form;
  Show& show = take(cell, form, 0, attribute);
  show.least = again ? std::min(show.least, value) : value;
  show.greatest = again ? std::max(show.greatest, value) : value;
  show.value = value;
  return show;
}

}  // namespace talmor
