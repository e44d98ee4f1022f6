#include "screen/last_shows.h"

#include <algorithm>
#include <utility>

#include "screen/number_format.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

// The message row's one show: the row blanked, then its text, which ends
// on its row at the latest (a longer one would go on to the status row).
constexpr ScreenCell kMessageRow{24, 1, 80};

}  // namespace

void LastShows::begin() {
  for (int i = 0; i < count_; ++i) {
    const ScreenCell cell = shows_[i].cell;
    showAt_[(cell.row - 1) * TextScreen::kColumns + (cell.column - 1)] = 0;
  }
  count_ = 0;
  order_ = 0;
  kept_ = true;
  counted_ = false;
}

void LastShows::keepOnlineTime(ScreenCell cell, double major, double minor,
                               std::uint8_t attribute) {
  const int length = onlineTimeLength(major, minor);
  if (length == 0) kept_ = false;  // written piece by piece
  Show& show = take(cell, Form::OnlineTime, length, attribute);
  show.value = major;
  show.second = minor;
}

void LastShows::keepCost(float costTotal, std::uint8_t attribute) {
  take(cells::kCost, Form::Cost, costLength(costTotal), attribute).value = costTotal;
}

void LastShows::keepMessage(std::span<const std::string_view> pieces, std::uint8_t attribute) {
  std::size_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  if (pieces.size() > kMaxPieces || length > static_cast<std::size_t>(kMessageRow.width)) {
    kept_ = false;
  }
  Show& show = take(kMessageRow, Form::Message, kMessageRow.width, attribute);
  show.pieceCount = std::min(pieces.size(), kMaxPieces);
  std::copy_n(pieces.begin(), show.pieceCount, show.pieces.begin());
}

bool LastShows::longestLast(const Show& show) {
  switch (show.form) {
    case Form::Count:
      // A count's text grows with its value, from 0 on.
      return show.least >= 0 &&
             countLength(show.cell, show.value) == countLength(show.cell, show.greatest);
    case Form::FileCount:
      return show.least >= 0 && fileCountLength(show.value) == fileCountLength(show.greatest);
    case Form::ByteTotal: {
      // A byte total's text is as long from one step of its unit to the
      // next (kilobytes to 9999, megabytes in three pictures after it);
      // past 9999 megabytes it no longer fits: not kept.
      const auto step = [](double total) {
        if (!(total >= 0 && total < 9.0e18)) return -1;
        const auto whole = static_cast<std::int64_t>(total);
        if (byteTotalLength(whole) == 0) return -1;
        const std::int64_t kilobytes = kilobytesOf(whole, KilobyteRounding::ThroughDouble);
        return kilobytes <= 9999 ? 0 : kilobytes <= 99999 ? 1 : kilobytes <= 999999 ? 2 : 3;
      };
      const int least = step(show.least);
      return least >= 0 && least == step(show.greatest);
    }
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

void LastShows::showOn(WindowView& view) const {
  std::array<std::pair<std::uint64_t, int>, kMaxShows> order;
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
      case Form::ByteTotal: showByteTotal(figures, show.cell, show.whole); break;
      case Form::FileCount: showFileCount(figures, show.cell, show.value); break;
      case Form::OnlineTime: showOnlineTime(figures, show.cell, show.value, show.second); break;
      case Form::Cost: showCost(figures, static_cast<float>(show.value)); break;
      case Form::Message:
        view.showMessage(std::span<const std::string_view>(show.pieces.data(), show.pieceCount));
        break;
    }
  }
  if (counted_) view.showLineCount(counter_);
  screen.setAttribute(attribute);
}

}  // namespace talmor
