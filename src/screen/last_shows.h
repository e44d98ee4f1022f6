// LastShows: the figures a stretch of the window's operations shows, kept
// as the last figure of each cell, to be shown on the window at once.
//
// Played back from a record, a stretch of the log shows each figure many
// times, and only its last text in its cell, in the colour it was written
// in, is left of that. While a WindowView keeps its shows here
// (WindowView::keepShowsIn), it works out each figure's cell and colour
// as ever, but hands the figure here instead of writing it; the message
// row and the line counter too. showOn() then writes the last show of each
// cell on the window, in the order they were shown, which leaves the cells
// and the cursor as the shows one by one would have left them, provided
// that each cell's last text is the longest it was given in the stretch (a
// shorter one would have left the end of a longer one standing) and
// nothing came that cannot be kept (the first date and time, a message
// longer than its row): that is what kept() says. A byte total, whose text
// is as long within each step of its unit, keeps the last show of each run
// of shows in one step, written in turn.
//
// A stretch kept on the window of a chunk's thread, on figures of its own,
// is shown with the run's figures through figureShows() and
// keepFigureShow() (see analysis/stretch_summary.h).
//
// Nothing here throws but what showOn()'s writes throw.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"
#include "screen/figure_cells.h"

namespace talmor {

class WindowView;

class LastShows {
 public:
  // The steps of a byte total's unit that fit in its cell.
  static constexpr int kByteSteps = 4;

  LastShows();

  // A new stretch: nothing kept.
  void begin();

  // A cell that nothing else shows in the stretch may be named by a
  // `slot` (below kSlots) as well: from its second show on, it is not
  // looked up again. A stretch keeps one for nearly every complete file,
  // on-line time and cost.
  static constexpr int kSlots = 64;
  static constexpr int kNoSlot = -1;

  // A show of the writer of the same name (figure_cells.h) of the cell
  // `cell`, written in colour `attribute`; a count's or file count's
  // `figure` is the one it shows (its value `value`), `shownIf` whether the
  // show is made only for some values of it (above 0, or not 0).
  void keepCount(ScreenCell cell, double value, const float* figure, bool shownIf,
                 std::uint8_t attribute, int slot = kNoSlot) {
    keepValue(cell, Form::Count, value, attribute, figure, slot).shownIf &= shownIf;
  }
  void keepByteTotal(ScreenCell cell, std::int64_t total, std::uint8_t attribute,
                     int slot = kNoSlot);
  void keepFileCount(ScreenCell cell, double value, const float* figure, bool shownIf,
                     std::uint8_t attribute) {
    keepValue(cell, Form::FileCount, value, attribute, figure, kNoSlot).shownIf &= shownIf;
  }
  void keepOnlineTime(ScreenCell cell, double major, double minor, std::uint8_t attribute,
                      int slot = kNoSlot);
  void keepCost(float costTotal, std::uint8_t attribute, int slot = kNoSlot);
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
  // Whether nothing came that cannot be kept: kept() but for the lengths
  // of the texts.
  bool keepable() const { return kept_; }
  // Writes the kept shows on `view` in the order they were shown, each in
  // its colour, and the line counter; leaves the screen's colour as it
  // found it. Throws what the window's writes throw.
  void showOn(WindowView& view) const;

  // How many shows were kept in the stretch so far: a show kept later has
  // a greater order (FigureShow::order).
  std::uint64_t shown() const { return order_; }

  // The last show of a count or file count cell, the figure it shows named
  // by its place in a list of figures, for a stretch kept on one window to
  // be shown with the figures of another.
  struct FigureShow {
    ScreenCell cell;
    bool fileCount = false;
    std::uint8_t attribute = 0;
    std::uint16_t figure = 0;
    std::uint64_t order = 0;
    double least = 0;
    double greatest = 0;
    double value = 0;
    // The other figure the cell showed in the stretch, and the least and
    // greatest of its shows; `other` equal to `figure`: none.
    std::uint16_t other = 0;
    double otherLeast = 0;
    double otherGreatest = 0;
    // Whether every show of the cell was made only for some values.
    bool shownIf = false;
  };
  // Appends to `out`, in the order they were shown, the kept shows of the
  // counts and file counts of `figures`; the other shows are left out.
  // Returns false where a cell of them showed more than one figure in the
  // stretch. Throws std::bad_alloc.
  bool figureShows(std::span<float* const> figures, std::vector<FigureShow>& out) const;
  // Keeps `show` (its value, least and greatest `shift` higher, its other
  // figure's `otherShift` higher) as its keepCount() or keepFileCount()
  // would, as the latest show. The stretch it comes from made every show
  // that is made for a figure above 0 (or not 0) only. Here, with no value
  // below 0, such a show of 0 was not made; that leaves the last show as
  // it is where its value is above 0 (the others are among those kept, no
  // longer than it where kept() holds), and nothing shown where every
  // show waited so and every value is 0. Otherwise nothing is kept.
  void keepFigureShow(const FigureShow& show, double shift, double otherShift);

 private:
  static constexpr int kMaxShows = 250;  // more than the cells of the window
  static constexpr std::size_t kMaxPieces = 4;

  enum class Form : std::uint8_t { Count, ByteTotal, FileCount, OnlineTime, Cost, Message };
  // A byte total's last show in a step before its last (see keepByteTotal).
  struct ByteRun {
    std::int64_t total;
    std::uint8_t attribute;
  };
  struct Show {
    Form form;
    std::uint8_t attribute;
    ScreenCell cell;
    // The columns of its text and the most a show of the cell took in the
    // stretch; for counts (whose texts grow with the value) the least and
    // the greatest value shown instead.
    int length;
    int longest;
    std::uint64_t order;
    double least;
    double greatest;
    double value;
    double second;
    std::int64_t whole;
    // A byte total's step, and its runs of shows in other steps before.
    int step;
    int runs;
    std::array<ByteRun, kByteSteps - 1> earlier;
    // A count's figure, and least and greatest the values of its own
    // shows; the one other figure the cell showed in the stretch with the
    // least and greatest of its shows (null: none), whether it showed yet
    // more.
    const float* figure;
    const float* other;
    double otherLeast;
    double otherGreatest;
    bool mixed;
    // Whether every show of the cell was made only for some values.
    bool shownIf;
    std::array<std::string_view, kMaxPieces> pieces;
    std::size_t pieceCount;
  };

  // The show of `cell` (found by `slot` where it names one), as the
  // latest, its text `length` columns long.
  Show& take(ScreenCell cell, Form form, int length, std::uint8_t attribute,
             int slot = kNoSlot);
  // The same for a count of `value` (the figure `figure`), whose length
  // is found when the stretch ends.
  Show& keepValue(ScreenCell cell, Form form, double value, std::uint8_t attribute,
                  const float* figure, int slot);
  // Whether the last show of a cell is as long as every other show of the
  // cell in the stretch.
  static bool longestLast(const Show& show);
  // The index in shows_ plus one of the show of `cell`, named by `slot`
  // where it has one; 0 for none.
  int shownAt(ScreenCell cell, int slot) const {
    if (slot != kNoSlot && slots_[static_cast<std::size_t>(slot)] != 0) {
      return slots_[static_cast<std::size_t>(slot)];
    }
    return showAt_[static_cast<std::size_t>((cell.row - 1) * TextScreen::kColumns +
                                            (cell.column - 1))];
  }

  // Where each step of a byte total after the first begins.
  std::array<std::int64_t, kByteSteps> byteStepStarts_{};
  bool kept_ = true;
  bool counted_ = false;
  std::int32_t counter_ = 0;
  std::uint64_t order_ = 0;
  int count_ = 0;
  std::array<Show, kMaxShows> shows_{};
  // The index in shows_ plus one of the show whose cell starts there.
  std::array<std::uint8_t, TextScreen::kRows * TextScreen::kColumns> showAt_{};
  // The same by slot (the keep...In() writers), 0 until its first show.
  std::array<std::uint8_t, kSlots> slots_{};
};

// Inline: a stretch keeps a show for nearly every operation.
inline LastShows::Show& LastShows::take(ScreenCell cell, Form form, int length,
                                        std::uint8_t attribute, int slot) {
  int at = shownAt(cell, slot);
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
    show->figure = nullptr;
    show->other = nullptr;
    at = ++count_;
    showAt_[static_cast<std::size_t>((cell.row - 1) * TextScreen::kColumns + (cell.column - 1))] =
        static_cast<std::uint8_t>(at);
  } else {
    // More cells than the window has: not kept (the show goes to the last).
    kept_ = false;
    show = &shows_[kMaxShows - 1];
  }
  if (slot != kNoSlot) slots_[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(at);
  show->form = form;
  show->attribute = attribute;
  show->length = length;
  show->order = ++order_;
  return *show;
}

inline LastShows::Show& LastShows::keepValue(ScreenCell cell, Form form, double value,
                                             std::uint8_t attribute, const float* figure,
                                             int slot) {
  const int at = shownAt(cell, slot);
  const bool again = at != 0 && shows_[at - 1].form == form;
  Show& show = take(cell, form, 0, attribute, slot);
  if (!again) {
    show.least = show.greatest = value;
    show.figure = figure;
    show.other = nullptr;
    show.mixed = false;
    show.shownIf = true;
  } else if (figure != show.figure && (show.other == nullptr || show.other == figure)) {
    // The cell's other figure: the two change places.
    const bool seen = show.other == figure;
    std::swap(show.least, show.otherLeast);
    std::swap(show.greatest, show.otherGreatest);
    show.other = show.figure;
    show.figure = figure;
    show.least = seen ? std::min(show.least, value) : value;
    show.greatest = seen ? std::max(show.greatest, value) : value;
  } else {
    show.mixed = show.mixed || figure != show.figure;
    show.least = std::min(show.least, value);
    show.greatest = std::max(show.greatest, value);
  }
  show.value = value;
  return show;
}

// A byte total's texts are as long within one step of its unit, so that
// each show of a run in one step covers the one before it: the last of
// each run is written in turn. Inline: every complete file shows one.
inline void LastShows::keepByteTotal(ScreenCell cell, std::int64_t total,
                                     std::uint8_t attribute, int slot) {
  int step = 0;
  for (const std::int64_t start : byteStepStarts_) step += total >= start ? 1 : 0;
  // One that does not fit spills over (a negative total too).
  if (step == kByteSteps || total < 0) kept_ = false;
  const int at = shownAt(cell, slot);
  const bool again = at != 0 && shows_[at - 1].form == Form::ByteTotal;
  const ByteRun last = again ? ByteRun{shows_[at - 1].whole, shows_[at - 1].attribute} : ByteRun{};
  Show& show = take(cell, Form::ByteTotal, 0, attribute, slot);
  if (!again) {
    show.runs = 0;
  } else if (step != show.step) {
    if (show.runs == kByteSteps - 1) {
      kept_ = false;
    } else {
      show.earlier[static_cast<std::size_t>(show.runs++)] = last;
    }
  }
  show.step = step;
  show.whole = total;
}

}  // namespace talmor
