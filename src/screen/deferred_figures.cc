#include "screen/deferred_figures.h"

#include <algorithm>
#include <utility>

namespace talmor {

void DeferredFigures::writeElsewhere(const DeferredFigure& figure) {
  const int length = figure.length;
  if (!screen_.canHold(length)) {
    figure.form(screen_, figure);  // written at once
    return;
  }
  const int row = screen_.row();
  const int column = screen_.column();
  const int index = (row - 1) * TextScreen::kColumns + (column - 1);
  const int waiting = waitingAt_[index];
  if (waiting != 0 && figures_[waiting - 1].figure.length <= length) {
    // A figure changing in its cell: the new text covers the waiting one
    // and takes its place (and its turn, as the latest).
    Waiting& replaced = figures_[waiting - 1];
    replaced.figure = figure;
    replaced.attribute = screen_.attribute();
    replaced.order = ++lastOrder_;
    screen_.hold(length);
    return;
  }
  // A shorter text leaves the end of the waiting one as it is: that one is
  // put into the cells first.
  if (waiting != 0 || count_ == kMaxFigures) screen_.paintHeld();
  figures_[count_] = Waiting{figure, ++lastOrder_, screen_.attribute(),
                             static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
  waitingAt_[index] = static_cast<std::uint8_t>(++count_);
  screen_.hold(length);
}

void DeferredFigures::paint(TextScreen& screen) {
  // Taken out first: the forms write through the screen, which may ask
  // for the figures again.
  const int count = count_;
  count_ = 0;
  std::array<std::pair<std::uint64_t, int>, kMaxFigures> order;
  for (int i = 0; i < count; ++i) {
    const Waiting& waiting = figures_[i];
    waitingAt_[(waiting.row - 1) * TextScreen::kColumns + (waiting.column - 1)] = 0;
    order[i] = {waiting.order, i};
  }
  std::sort(order.begin(), order.begin() + count);
  for (int i = 0; i < count; ++i) {
    const Waiting& waiting = figures_[order[i].second];
    screen.locate(waiting.row, waiting.column);
    screen.setAttribute(waiting.attribute);
    waiting.figure.form(screen, waiting.figure);
  }
}

}  // namespace talmor
