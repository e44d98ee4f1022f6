/*
 * Gathers the figures of a stretch into one entry per cell and writes them on the window in one
 * go. The keep functions go through take(), which finds or makes the cell's entry, puts the newest
 * show in it and numbers it from order_. kept_ drops to false at the first show that cannot be
 * kept and only begin() raises it again, so kept() is to be asked before showOn() is relied on.
 * figureShows() and keepFigureShow() carry count entries from one LastShows to another.
 */
#include "screen/last_shows.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "screen/number_format.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

// The message row's one show: the row blanked, then its text, which ends
// on its row at the latest (a longer one would go on to the status row).
constexpr ScreenCell kMessageRow{24, 1, 80};

// A byte total's text is as long from one step of its unit to the next
// (kilobytes to 9999, megabytes in three pictures after it); past 9999
// megabytes it is longer than its cell (the "%" form): the step after the
// last (kByteSteps).
int byteStepOf(std::int64_t total) {
  // The width of this one cell decides for byte totals in every cell, since the step starts found
  // from it are stored without a cell. A negative total gets length 0 and so lands in the step
  // after the last, like one that is too long.
  const int length = total < 0 ? 0 : byteTotalLength(total);
  if (length == 0 || length > cells::bytesSentCell(1).width) return LastShows::kByteSteps;
  const std::int64_t kilobytes = kilobytesOf(total, KilobyteRounding::ThroughDouble);
  // So 9999 kilobytes is step 0, 10000 is step 1, 100000 is step 2 and 1000000 is step 3.
  return kilobytes <= 9999 ? 0 : kilobytes <= 99999 ? 1 : kilobytes <= 999999 ? 2 : 3;
}

}  // namespace

LastShows::LastShows() {
  // The step grows with the total: where each begins, found by halving.
  for (int step = 1; step <= kByteSteps; ++step) {
    // The search keeps `below` under the step and `at` in or past it, so once they are neighbours
    // `at` is the first total of the step. It relies on steps that never fall as the total grows.
    std::int64_t below = 0;
    std::int64_t at = std::numeric_limits<std::int64_t>::max();
    while (at - below > 1) {
      // Halving the distance, not the sum, keeps the middle from overflowing while `at` is near
      // the type's maximum.
      const std::int64_t middle = below + (at - below) / 2;
      (byteStepOf(middle) >= step ? at : below) = middle;
    }
    byteStepStarts_[static_cast<std::size_t>(step - 1)] = at;
  }
}

void LastShows::begin() {
  // Only the places of showAt_ that the stretch used are cleared, not the whole screen's, so this
  // must run before count_ is zeroed. Old entries stay in shows_, but nothing leads to them any
  // more.
  for (int i = 0; i < count_; ++i) {
    const ScreenCell cell = shows_[i].cell;
    showAt_[(cell.row - 1) * TextScreen::kColumns + (cell.column - 1)] = 0;
  }
  count_ = 0;
  order_ = 0;
  kept_ = true;
  slots_.fill(0);
  counted_ = false;
}

void LastShows::keepOnlineTime(ScreenCell cell, double major, double minor,
                               std::uint8_t attribute, int slot) {
  const int length = onlineTimeLength(major, minor);
  if (length == 0) kept_ = false;  // written piece by piece
  Show& show = take(cell, Form::OnlineTime, length, attribute, slot);
  show.value = major;
  show.second = minor;
}

void LastShows::keepCost(float costTotal, std::uint8_t attribute, int slot) {
  take(cells::kCost, Form::Cost, costLength(costTotal), attribute, slot).value = costTotal;
}

void LastShows::keepMessage(std::span<const std::string_view> pieces, std::uint8_t attribute) {
  std::size_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  if (pieces.size() > kMaxPieces || length > static_cast<std::size_t>(kMessageRow.width)) {
    kept_ = false;
  }
  // Each message blanks the row first, so it counts as the full 80 columns whatever its text, and
  // a short message after a long one still passes longestLast().
  Show& show = take(kMessageRow, Form::Message, kMessageRow.width, attribute);
  // With too many pieces kept_ is already false; the cut here only keeps the copy within the
  // entry's array.
  show.pieceCount = std::min(pieces.size(), kMaxPieces);
  std::copy_n(pieces.begin(), show.pieceCount, show.pieces.begin());
}

bool LastShows::longestLast(const Show& show) {
  // A count cell's values, of both its figures.
  const bool two = show.other != nullptr;
  // The ranges of both figures are joined because their texts share the same columns: a longer
  // text of either would stick out past the last one.
  const double least = two ? std::min(show.least, show.otherLeast) : show.least;
  const double greatest = two ? std::max(show.greatest, show.otherGreatest) : show.greatest;
  switch (show.form) {
    case Form::Count:
      // A count's text grows with its value, from 0 on.
      return least >= 0 && countLength(show.cell, show.value) == countLength(show.cell, greatest);
    case Form::FileCount:
      return least >= 0 && fileCountLength(show.value) == fileCountLength(greatest);
    // A byte total's runs were each written over by the next.
    case Form::ByteTotal: return true;
    default: return show.length == show.longest;
  }
}

bool LastShows::kept() const {
  if (!kept_) return false;
  for (int i = 0; i < count_; ++i) {
    if (!longestLast(shows_[i])) return false;
  }
  return true;
}

bool LastShows::figureShows(std::span<float* const> figures, std::vector<FigureShow>& out) const {
  const std::size_t first = out.size();
  for (int i = 0; i < count_; ++i) {
    const Show& show = shows_[i];
    // Only counts carry a figure pointer that can be matched with the list.
    if (show.form != Form::Count && show.form != Form::FileCount) continue;
    const auto place = [&figures](const float* figure) {
      return std::find(figures.begin(), figures.end(), figure) - figures.begin();
    };
    const auto named = place(show.figure);
    // A figure that is not in the list is given the list's size as its place, and its cell is left
    // out.
    if (named == std::ssize(figures)) continue;
    const auto other = show.other != nullptr ? place(show.other) : named;
    // Entries appended before this return stay in `out`.
    if (show.mixed || other == std::ssize(figures)) return false;
    out.push_back({.cell = show.cell,
                   .fileCount = show.form == Form::FileCount,
                   .attribute = show.attribute,
                   .figure = static_cast<std::uint16_t>(named),
                   .order = show.order,
                   .least = show.least,
                   .greatest = show.greatest,
                   .value = show.value,
                   .other = static_cast<std::uint16_t>(other),
                   .otherLeast = show.otherLeast,
                   .otherGreatest = show.otherGreatest,
                   .shownIf = show.shownIf});
  }
  // shows_ is in the order the cells were first shown, `order` tells when each was last shown.
  // What the caller already had in `out` is not sorted.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
            [](const FigureShow& a, const FigureShow& b) { return a.order < b.order; });
  return true;
}

void LastShows::keepFigureShow(const FigureShow& kept, double shift, double otherShift) {
  double least = kept.least + shift;
  double greatest = kept.greatest + shift;
  if (kept.other != kept.figure) {
    least = std::min(least, kept.otherLeast + otherShift);
    greatest = std::max(greatest, kept.otherGreatest + otherShift);
  }
  const double value = kept.value + shift;
  // A last value of 0 with shift 3 becomes 3 and is kept. With shift 0 and a greatest of 5 it
  // stays 0: that show was not made here, the last text would be an earlier one that is not known,
  // so kept_ falls. With every value 0 and shownIf set, no show was made and the cell is left
  // alone.
  if (!(least >= 0 && value > 0)) {
    if (kept.shownIf && least == 0 && greatest == 0) return;
    kept_ = false;
  }
  // The length is passed as 0 because longestLast() measures counts from their values.
  Show& show = take(kept.cell, kept.fileCount ? Form::FileCount : Form::Count, 0, kept.attribute);
  show.least = least;
  show.greatest = greatest;
  show.value = value;
  show.figure = nullptr;
  show.other = nullptr;
  show.mixed = false;
}

void LastShows::showOn(WindowView& view) const {
  std::array<std::pair<std::uint64_t, int>, kMaxShows> order;
  // Sorting pairs of order and index leaves the entries in place, as showAt_ and slots_ refer to
  // them by index. No two orders are equal, since take() raises order_ for each show.
  for (int i = 0; i < count_; ++i) order[i] = {shows_[i].order, i};
  std::sort(order.begin(), order.begin() + count_);
  TextScreen& screen = view.screen();
  const std::uint8_t attribute = screen.attribute();
  DeferredFigures& figures = view.figures_;
  for (int i = 0; i < count_; ++i) {
    const Show& show = shows_[order[i].second];
    screen.setAttribute(show.attribute);
    switch (show.form) {
      case Form::Count: showCount(figures, show.cell, show.value); break;
      case Form::ByteTotal:
        // Earlier runs go first so that a longer one leaves its end standing as it did before.
        // Totals of 10,300,000, 9,000,000, 9,100,000 and 10,300,000 are written as 10,300,000,
        // 9,100,000 and 10,300,000: only the second is dropped, covered by the third in the same
        // step.
        for (int run = 0; run < show.runs; ++run) {
          screen.setAttribute(show.earlier[static_cast<std::size_t>(run)].attribute);
          showByteTotal(figures, show.cell, show.earlier[static_cast<std::size_t>(run)].total);
        }
        screen.setAttribute(show.attribute);
        showByteTotal(figures, show.cell, show.whole);
        break;
      case Form::FileCount: showFileCount(figures, show.cell, show.value); break;
      case Form::OnlineTime: showOnlineTime(figures, show.cell, show.value, show.second); break;
      // The cost came in as a float and was widened to double, so narrowing it again gives the
      // same value.
      case Form::Cost: showCost(figures, static_cast<float>(show.value)); break;
      case Form::Message:
        view.showMessage(std::span<const std::string_view>(show.pieces.data(), show.pieceCount));
        break;
    }
  }
  // begin() leaves counter_ as it was, so counted_ alone tells whether the stretch moved the
  // counter.
  if (counted_) view.showLineCount(counter_);
  screen.setAttribute(attribute);
}

}  // namespace talmor
