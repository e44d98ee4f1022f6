// DeferredFigures: the window's figures kept aside and formed only when
// the screen matters.
//
// The figures change with nearly every line of a session, but their cells
// matter only when the screen is shown or read back. A figure written here
// stands, as far as anything can tell, at the cursor in the current colour
// at once: the cursor moves past it and its cells are held on the screen
// (TextScreen::hold), but its text is formed only when the screen asks for
// it (before a read, a clear or a scroll, and before a write over its
// cells). A figure written again in its cell before that replaces the one
// waiting there. Figures may overlap (a text too wide for its cell runs
// into the next): they go in in the order they were written.
//
// The figures register as the screen's holder of cells for as long as
// they live, and put what they keep into the cells when they end. Nothing
// here throws.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

namespace talmor {

// A figure's text as it is formed: form() writes exactly `length`
// characters at the cursor (which is placed, and the figure's colour set)
// from the values captured when the figure was written; it may change the
// colour on the way but leaves it as it found it.
struct DeferredFigure {
  void (*form)(TextScreen& screen, const DeferredFigure& figure);
  double value;
  std::int64_t whole;
  std::string_view picture;  // a text that lives for the whole run
  int length;
};

class DeferredFigures final : public DeferredPainter {
 public:
  // `screen` must outlive the figures.
  explicit DeferredFigures(TextScreen& screen) : screen_(screen) { screen_.setHolder(this); }
  ~DeferredFigures() override { screen_.setHolder(nullptr); }
  DeferredFigures(const DeferredFigures&) = delete;
  DeferredFigures& operator=(const DeferredFigures&) = delete;

  TextScreen& screen() { return screen_; }

  // As if the figure's text were written at the cursor in the current
  // colour now. A text that would go past column 80, or end there on
  // row 25 (which scrolls), is formed at once.
  void write(const DeferredFigure& figure) {
    // Mostly a figure changing in its cell: the new text, as long as the
    // waiting one, takes its place (and its turn, as the latest).
    const int index = (screen_.row() - 1) * TextScreen::kColumns + (screen_.column() - 1);
    const int waiting = waitingAt_[index];
    if (waiting != 0 && figures_[waiting - 1].figure.length == figure.length) {
      const std::uint8_t attribute = screen_.attribute();
      if (screen_.holdAgain(figure.length)) {
        Waiting& replaced = figures_[waiting - 1];
        copyFigure(replaced.figure, figure);
        replaced.attribute = attribute;
        replaced.order = ++lastOrder_;
        return;
      }
    }
    writeElsewhere(figure);
  }

  // The waiting figures formed in their cells, in the order they were
  // written (TextScreen::paintHeld calls it, the held cells released).
  void paint(TextScreen& screen) override;

 private:
  static constexpr int kMaxFigures = 250;  // more than the figures of the window
  struct Waiting {
    DeferredFigure figure;
    std::uint64_t order;  // when it was written, for figures that overlap
    std::uint8_t attribute;
    std::uint8_t row;
    std::uint8_t column;
  };

  // Copies a figure member by member. The caller has mostly just made it
  // member by member on the stack, and a copy as a whole would read those
  // stores back in wider pieces, which waits until the stores are done.
  static void copyFigure(DeferredFigure& to, const DeferredFigure& from) {
    to.form = from.form;
    to.value = from.value;
    to.whole = from.whole;
    to.picture = std::string_view(from.picture.data(), from.picture.size());
    to.length = from.length;
  }
  // write() for a new place, a longer or shorter text, one on a row where
  // a painter has something waiting, or one that cannot be held.
  void writeElsewhere(const DeferredFigure& figure);

  TextScreen& screen_;
  // At most one waiting figure starts in a cell, and it covers all that
  // earlier figures there covered; waitingAt_ holds its index in figures_
  // plus one for that cell, 0 elsewhere.
  std::array<Waiting, kMaxFigures> figures_{};
  std::array<std::uint8_t, TextScreen::kRows * TextScreen::kColumns> waitingAt_{};
  std::uint64_t lastOrder_ = 0;
  int count_ = 0;
};

}  // namespace talmor
