// LastShows: the figures a stretch of the window's operations shows, kept
// as the last figure of each cell, to be shown on the window at once.
//
// Played back from a record, a stretch of the log shows each figure many
// times, and only its last text in its cell, in the colour it was written
// in, is left of that. LastShows takes the same shows as WindowView (the
// figures of the calls, the message row, the line counter), works out the
// colour each one is written in as the window would (the inks of the
// figures, the line's ink they leave), and keeps the last show of each
// cell. showOn() then writes those on the window in the order they were
// shown, which leaves the cells, the colour and the cursor as the shows
// one by one would have left them, provided that each cell's last text is
// the longest it was given in the stretch (a shorter one would have left
// the end of a longer one standing) and nothing came that the window does
// not keep in a cell: that is what kept() says. The first date and time,
// and anything marked with cannotKeep() (an alert that beeps or waits),
// make a stretch that is not kept.
//
// Nothing here throws but the cell lookups of a class outside its scale
// (Failure{9}), as the window's do, and what showOn()'s writes throw.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "figures/call_side.h"
#include "figures/file_counts.h"
#include "platform/text_screen.h"
#include "screen/figure_cells.h"

namespace talmor {

class WindowView;

class LastShows {
 public:
  // A new stretch, begun with the window's colour `attribute` and its
  // line counter at `lineCounter`; nothing kept.
  void begin(std::uint8_t attribute, std::int32_t lineCounter);

  // As WindowView's operations of the same names.
  void showSuccessfulConnects(float count) {
    foreground(10);
    keep(cells::kSuccessfulConnects, count);
  }
  void showRejects(float count) {
    foreground(11);
    keep(cells::kRejects, count);
  }
  void showFailedCalls(float count) { errorThenReading(cells::kFailedCalls, count); }
  void showPollerErrors(float count) { inError(cells::kPollerErrors, count); }
  void showPollingErrors(float count) { inError(cells::kPollingErrors, count); }
  void showPasswordErrors(float count) { errorThenReading(cells::kPasswordErrors, count); }
  void showHandshakeFailures(CallSide side, float count) {
    errorThenReading(
        side == CallSide::Incoming ? cells::kPollerHandshakeFailures : cells::kPollingErrors,
        count);
  }
  void showOtherErrors(float count) { inError(cells::kOtherErrors, count); }
  void showErrorLineCounts(bool incompleteFile, float txFileErrors, float rxFileErrors,
                           float otherErrors);
  void showFileErrors(Direction direction, float count) {
    keep(direction == Direction::Sent ? cells::kTxFileErrors : cells::kRxFileErrors, count);
  }
  void showPolls(CallSide side, int pollClass, float count) {
    keep(side == CallSide::Incoming ? cells::pollsInCell(pollClass)
                                    : cells::pollsOutCell(pollClass),
         count);
  }
  void showCallers(int callerClass, float count) {
    ScreenCell cell{};
    if (cells::callersCell(callerClass, cell)) keep(cell, count);
  }
  void showBytes(Direction direction, int pollClass, std::int64_t total);
  void showRate(Direction direction, int pollClass, float rate) {
    attribute_ = kReading;
    keep(direction == Direction::Sent ? cells::rateSentCell(pollClass)
                                      : cells::rateReceivedCell(pollClass),
         rate);
  }
  void showFileCount(Direction direction, FileCount kind, float count);
  void showOnlineTime(CallSide side, double major, double minor);
  void showCost(float costTotal);
  void showMessage(std::initializer_list<std::string_view> pieces);
  void showPollEndedAbnormally(std::string_view date, std::string_view time);
  void showFirstDate(std::string_view) { kept_ = false; }
  void showFirstTime(std::string_view) { kept_ = false; }
  // A line read, the counter at `counter`: the reading ink.
  void lineRead(std::int32_t counter) {
    counter_ = counter;
    attribute_ = kReading;
  }
  // Something the window cannot be given afterwards came.
  void cannotKeep() { kept_ = false; }

  // Whether showOn() leaves the window as the shows one by one would.
  bool kept() const;
  // Writes the kept shows on `view` (whose screen is the one the stretch
  // began on), the line counter, and leaves the colour the shows left.
  // Throws what the window's writes throw.
  void showOn(WindowView& view) const;

 private:
  static constexpr std::uint8_t kReading = makeAttribute(2, 0);
  static constexpr std::uint8_t kError = makeAttribute(12, 0);
  static constexpr int kMaxShows = 250;  // more than the cells of the window

  enum class Form : std::uint8_t { Count, ByteTotal, FileCount, OnlineTime, Cost, Message, PollEnded };
  struct Show {
    Form form;
    std::uint8_t attribute;  // the colour it is written in (Message: the row blanked in)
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
    std::string_view text;
    std::string_view secondText;
  };

  void foreground(int colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | makeAttribute(colour, 0));
  }
  void inError(ScreenCell cell, float count) {
    attribute_ = kError;
    keep(cell, count);
  }
  void errorThenReading(ScreenCell cell, float count) {
    inError(cell, count);
    attribute_ = kReading;
  }
  // A count in the current colour.
  void keep(ScreenCell cell, double value) { takeValue(cell, Form::Count, value); }
  // The show of `cell`, as the latest, written in the current colour, its
  // text `length` columns long.
  Show& take(ScreenCell cell, Form form, int length);
  // The same for a count or byte total of `value`, whose length is found
  // when the stretch ends.
  Show& takeValue(ScreenCell cell, Form form, double value);
  // Whether the last show of a count or byte total is as long as every
  // other show of its cell in the stretch.
  static bool longestLast(const Show& show);

  std::uint8_t attribute_ = 0;
  std::uint8_t startAttribute_ = 0;
  std::int32_t counter_ = 0;
  std::int32_t startCounter_ = 0;
  bool kept_ = true;
  std::uint64_t order_ = 0;
  int count_ = 0;
  std::array<Show, kMaxShows> shows_{};
  // The index in shows_ plus one of the show whose cell starts there.
  std::array<std::uint8_t, TextScreen::kRows * TextScreen::kColumns> showAt_{};
};

}  // namespace talmor
