#include "screen/last_shows.h"

#include <algorithm>
#include <utility>

#include "screen/number_format.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

// The message row's one show: the row blanked, then its text.
constexpr ScreenCell kMessageRow{24, 1, 80};
// A message ends on its row at the latest (a longer one would go on to
// the status row).
constexpr std::size_t kLongestMessage = 80;

}  // namespace

void LastShows::begin(std::uint8_t attribute, std::int32_t lineCounter) {
  for (int i = 0; i < count_; ++i) {
    const ScreenCell cell = shows_[i].cell;
    showAt_[(cell.row - 1) * TextScreen::kColumns + (cell.column - 1)] = 0;
  }
  count_ = 0;
  order_ = 0;
  kept_ = true;
  attribute_ = startAttribute_ = attribute;
  counter_ = startCounter_ = lineCounter;
}

LastShows::Show& LastShows::take(ScreenCell cell, Form form, int length) {
  const int index = (cell.row - 1) * TextScreen::kColumns + (cell.column - 1);
  const int at = showAt_[index];
  Show* show = nullptr;
  if (at != 0) {
    show = &shows_[at - 1];
    show->longest = std::max(show->longest, length);
  } else if (count_ < kMaxShows) {
    show = &shows_[count_];
    show->cell = cell;
    show->longest = length;
    showAt_[index] = static_cast<std::uint8_t>(++count_);
  } else {
    // More cells than the window has: not kept (the show goes to a spare).
    kept_ = false;
    static_assert(kMaxShows >= 2);
    show = &shows_[kMaxShows - 1];
  }
  show->form = form;
  show->attribute = attribute_;
  show->length = length;
  show->order = ++order_;
  return *show;
}

LastShows::Show& LastShows::takeValue(ScreenCell cell, Form form, double value) {
  const int index = (cell.row - 1) * TextScreen::kColumns + (cell.column - 1);
  const int at = showAt_[index];
  if (at != 0) {
    Show& show = shows_[at - 1];
    if (show.form == form) {
      show.least = std::min(show.least, value);
      show.greatest = std::max(show.greatest, value);
      show.attribute = attribute_;
      show.order = ++order_;
      show.value = value;
      return show;
    }
    // Another form in the cell: not kept.
    kept_ = false;
  }
  Show& show = take(cell, form, 0);
  show.least = show.greatest = show.value = value;
  return show;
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
      // next (kilobytes to 9999, megabytes in three pictures after it).
      // Past 9999 megabytes the text no longer fits: not kept.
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

void LastShows::showErrorLineCounts(bool incompleteFile, float txFileErrors, float rxFileErrors,
                                    float otherErrors) {
  attribute_ = kError;
  if (incompleteFile) {
    if (txFileErrors > 0) keep(cells::kTxFileErrors, txFileErrors);
    if (rxFileErrors > 0) keep(cells::kRxFileErrors, rxFileErrors);
  }
  if (otherErrors != 0) keep(cells::kOtherErrors, otherErrors);
}

void LastShows::showBytes(Direction direction, int pollClass, std::int64_t total) {
  const ScreenCell cell = direction == Direction::Sent ? cells::bytesSentCell(pollClass)
                                                       : cells::bytesReceivedCell(pollClass);
  takeValue(cell, Form::ByteTotal, static_cast<double>(total)).whole = total;
  attribute_ = kReading;
}

void LastShows::showFileCount(Direction direction, FileCount kind, float count) {
  attribute_ = kReading;
  takeValue(cells::fileCountCell(direction, kind), Form::FileCount, count);
}

void LastShows::showOnlineTime(CallSide side, double major, double minor) {
  attribute_ = kReading;
  const int length = onlineTimeLength(major, minor);
  if (length == 0) kept_ = false;  // written piece by piece
  Show& show = take(side == CallSide::Incoming ? cells::kPollerOnline : cells::kPollingOnline,
                    Form::OnlineTime, length);
  show.value = major;
  show.second = minor;
}

void LastShows::showCost(float costTotal) {
  attribute_ = kReading;
  take(cells::kCost, Form::Cost, costLength(costTotal)).value = costTotal;
}

void LastShows::showMessage(std::initializer_list<std::string_view> pieces) {
  if (pieces.size() != 1 || pieces.begin()->size() > kLongestMessage) kept_ = false;
  Show& show = take(kMessageRow, Form::Message, kMessageRow.width);
  show.text = pieces.size() == 0 ? std::string_view() : *pieces.begin();
  attribute_ = kError;
}

void LastShows::showPollEndedAbnormally(std::string_view date, std::string_view time) {
  attribute_ = kReading;
  // As the window writes it: the time right-aligned in 11 columns, then
  // the words.
  constexpr std::size_t kWords = std::string_view("  > Poll ended abnormally! <").size();
  if (date.size() + std::max<std::size_t>(time.size(), 11) + kWords > kLongestMessage) {
    kept_ = false;
  }
  Show& show = take(kMessageRow, Form::PollEnded, kMessageRow.width);
  show.text = date;
  show.secondText = time;
  attribute_ = kError;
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
  DeferredFigures& figures = view.figures_;
  for (int i = 0; i < count_; ++i) {
    const Show& show = shows_[order[i].second];
    screen.setAttribute(show.attribute);
    switch (show.form) {
      case Form::Count: showCount(figures, show.cell, show.value); break;
      case Form::ByteTotal: showByteTotal(figures, show.cell, show.whole); break;
      case Form::FileCount: talmor::showFileCount(figures, show.cell, show.value); break;
      case Form::OnlineTime:
        talmor::showOnlineTime(figures, show.cell, show.value, show.second);
        break;
      case Form::Cost: talmor::showCost(figures, static_cast<float>(show.value)); break;
      case Form::Message: view.showMessage({show.text}); break;
      case Form::PollEnded: view.showPollEndedAbnormally(show.text, show.secondText); break;
    }
  }
  if (counter_ != startCounter_) view.showLineCount(counter_);
  screen.setAttribute(attribute_);
}

}  // namespace talmor
