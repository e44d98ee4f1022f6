/*
 * Makes each change of the statistics together with its show on the window, or puts both off.
 * While record_ is set, the methods only note an operation with its operands; otherwise they
 * change stats_ and call the view. A record is later carried out in log order: replay() shows
 * figures as they change, while replayKeepingShows() and replaySummed() hold the shows back and
 * put them on the window at the end. Those two return false, with statistics and colour as before,
 * when they cannot do so. What a method notes must match what apply() and replayFigure() read.
 */
#include "analysis/figure_ops.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "analysis/checked_single.h"
#include "analysis/file_transfer.h"
#include "analysis/statistics.h"
#include "analysis/stretch_summary.h"
#include "failure/run_end.h"
#include "figures/byte_total.h"
#include "nodes/session_listener.h"
#include "screen/error_pause.h"
#include "screen/figure_cells.h"
#include "screen/last_shows.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

using Kind = FigureOp::Kind;

// The codes are stored in records and also used as numbers: replayFigure() takes 0 as incoming and
// adds the code to a slot number, so they cannot be changed here alone.
std::uint8_t sideCode(CallSide side) { return side == CallSide::Incoming ? 0 : 1; }
CallSide sideOf(std::uint8_t code) { return code == 0 ? CallSide::Incoming : CallSide::Outgoing; }
// Sent is 0 and Received 1, which replayFigure() also uses as the first index of its cell tables
// and as a factor in its slot numbers.
std::uint8_t directionCode(Direction direction) { return direction == Direction::Sent ? 0 : 1; }
Direction directionOf(std::uint8_t code) { return code == 0 ? Direction::Sent : Direction::Received; }

}  // namespace

// The classes set here choose where later polls, callers and files are counted, so the operations
// of a record have to be applied in the order they were noted.
void FigureOps::speedClasses(std::string_view speedWord) {
  if (record_ != nullptr) {
    // Recorded as the classes the word gives, which need no figure.
    const Statistics::SpeedClasses classes = Statistics::speedClassesOf(speedWord);
    return note({.kind = Kind::SpeedClasses,
                 .a = static_cast<std::uint8_t>(classes.poll),
                 .b = static_cast<std::uint8_t>(classes.caller)});
  }
  stats_.setSpeedClasses(speedWord);
}

// The counting methods share this form: while recording they return before touching the statistics
// or the view, so the count is made and shown once, when the record is applied.
void FigureOps::reject() {
  if (record_ != nullptr) return note({.kind = Kind::Reject});
  stats_.rejects += 1;
  view_->showRejects(stats_.rejects);
}

// Counts twice: once in the column of the current caller class and once among the successful
// connects.
void FigureOps::humanCaller() {
  if (record_ != nullptr) return note({.kind = Kind::HumanCaller});
  float& callers = stats_.callers[stats_.callerClass];
  callers += 1;
  view_->showCallers(stats_.callerClass, callers);
  stats_.successfulConnects += 1;
  view_->showSuccessfulConnects(stats_.successfulConnects);
}

// The column is the poll class at the time the operation is applied, not when it was noted; the
// record holds the side alone.
void FigureOps::poll(CallSide side) {
  if (record_ != nullptr) return note({.kind = Kind::Poll, .a = sideCode(side)});
  auto& polls = side == CallSide::Incoming ? stats_.pollsIn : stats_.pollsOut;
  float& count = polls[stats_.pollClass];
  count += 1;
  view_->showPolls(side, stats_.pollClass, count);
}

void FigureOps::failedCall() {
  if (record_ != nullptr) return note({.kind = Kind::FailedCall});
  stats_.failedCalls += 1;
  view_->showFailedCalls(stats_.failedCalls);
}

void FigureOps::pollerError() {
  if (record_ != nullptr) return note({.kind = Kind::PollerError});
  stats_.pollerErrors += 1;
  view_->showPollerErrors(stats_.pollerErrors);
}

void FigureOps::pollingError() {
  if (record_ != nullptr) return note({.kind = Kind::PollingError});
  stats_.pollingErrors += 1;
  view_->showPollingErrors(stats_.pollingErrors);
}

// Moves an error rather than adding one: the count taken from otherErrors is the one the error was
// given there before. No show of otherErrors is made here.
void FigureOps::passwordError() {
  if (record_ != nullptr) return note({.kind = Kind::PasswordError});
  stats_.passwordErrors += 1;
  view_->showPasswordErrors(stats_.passwordErrors);
  stats_.otherErrors -= 1;
}

void FigureOps::handshakeFailure(CallSide side) {
  if (record_ != nullptr) return note({.kind = Kind::HandshakeFailure, .a = sideCode(side)});
  // An outgoing call's handshake failures count among the polling errors.
  float& counter =
      side == CallSide::Incoming ? stats_.pollerHandshakeFailures : stats_.pollingErrors;
  counter += 1;
  view_->showHandshakeFailures(side, counter);
  stats_.otherErrors -= 1;
}

// An incomplete file is counted as another error and taken back at once, so with "Rcvd" and 5
// other errors, rxFileErrors rises by 1 and otherErrors goes 5, 6, 5. With neither transfer word
// no file error is counted. The record keeps the word as 1, 2 or 0, since no other word makes a
// difference.
void FigureOps::errorLine(bool incompleteFile, std::string_view transferWord) {
  if (record_ != nullptr) {
    const std::uint8_t word = transferWord == "Send" ? 1 : transferWord == "Rcvd" ? 2 : 0;
    return note({.kind = Kind::ErrorLine, .a = incompleteFile, .b = word});
  }
  stats_.otherErrors += 1;
  if (incompleteFile) {
    if (transferWord == "Send") stats_.txFileErrors += 1;
    if (transferWord == "Rcvd") stats_.rxFileErrors += 1;
    stats_.otherErrors -= 1;
  }
  {
    view_->showErrorLineCounts(incompleteFile, stats_.txFileErrors, stats_.rxFileErrors,
                               stats_.otherErrors);
  }
}

void FigureOps::errorOrNoteLine() {
  if (record_ != nullptr) return note({.kind = Kind::ErrorOrNoteLine});
  stats_.otherErrors += 1;
  view_->showOtherErrors(stats_.otherErrors);
}

void FigureOps::otherErrorTakenBack() {
  if (record_ != nullptr) return note({.kind = Kind::OtherErrorTakenBack});
  stats_.otherErrors -= 1;
}

// apply() hands the recorded text back as a single piece, so the borders between the pieces are
// not kept.
void FigureOps::message(std::initializer_list<std::string_view> pieces) {
  if (record_ != nullptr) return note({.kind = Kind::Message}, pieces);
  view_->showMessage(pieces);
}

void FigureOps::alert() {
  if (record_ != nullptr) return note({.kind = Kind::Alert});
  pause_->alert();
}

// Like passwordError(), this moves one error out of otherErrors, here to the file errors of the
// direction.
void FigureOps::fileError(Direction direction) {
  if (record_ != nullptr) return note({.kind = Kind::FileError, .a = directionCode(direction)});
  float& errors = direction == Direction::Sent ? stats_.txFileErrors : stats_.rxFileErrors;
  errors += 1;
  stats_.otherErrors -= 1;
  view_->showFileErrors(direction, errors);
}

// The record has one 64-bit field for the size: b tells whether it holds the whole number or the
// bits of the double. The seconds travel as bits in split, so they come back unrounded.
void FigureOps::completeFile(Direction direction, bool plain, std::int64_t wholeSize, double size,
                             float fileSeconds) {
  if (record_ != nullptr) {
    return note({.kind = Kind::CompleteFile,
                 .a = directionCode(direction),
                 .b = plain,
                 .split = std::bit_cast<std::uint32_t>(fileSeconds),
                 .value = plain ? static_cast<std::uint64_t>(wholeSize)
                                : std::bit_cast<std::uint64_t>(size)});
  }
  const bool sent = direction == Direction::Sent;
  const int c = stats_.pollClass;
  // The session is told the bytes by which the total really rose, as returned by addFile(), not
  // the size passed in.
  sessions_->countFile(direction, true, addFile(sent, c, plain, wholeSize, size, fileSeconds));
  view_->showBytes(direction, c, sent ? stats_.bytesSent[c] : stats_.bytesReceived[c]);
  const float& rate = sent ? stats_.rateSent[c] : stats_.rateReceived[c];
  // A rate of 0 is not shown, so its cell stays as it was until a file with a measurable time has
  // arrived.
  if (rate != 0) view_->showRate(direction, c, rate);
}

// Adds one file to the totals of its direction and class. The rate is that of all files together,
// not a mean of rates: 3000 bytes in 2 seconds and then 1000 in 2 seconds give 4000 / 4 = 1000.
// Both completeFile() and replayFigure() come through here, which keeps their figures equal.
std::int64_t FigureOps::addFile(bool sent, int c, bool plain, std::int64_t wholeSize, double size,
                                float fileSeconds) {
  std::int64_t& bytes = sent ? stats_.bytesSent[c] : stats_.bytesReceived[c];
  float& seconds = sent ? stats_.secondsSent[c] : stats_.secondsReceived[c];
  float& rate = sent ? stats_.rateSent[c] : stats_.rateReceived[c];
  const std::int64_t before = bytes;
  bytes = plain ? addBytes(bytes, wholeSize) : FileTransfer::addSize(bytes, size);
  seconds = checkedSingle(seconds + fileSeconds);
  // Without any seconds yet the former rate stays, which avoids a division by zero. The byte total
  // is rounded to single precision before the division; dividing the whole number directly could
  // give a slightly different rate.
  if (seconds != 0) rate = checkedSingle(double(static_cast<float>(bytes)) / double(seconds));
  return bytes - before;
}

// Each file is first counted among the other files and moved from there when its kind is known.
// The last branch takes every kind that is not Other, Packets or Bundles as a tic, so a new kind
// needs its own branch.
void FigureOps::fileKind(Direction direction, FileCount kind) {
  if (record_ != nullptr) {
    return note({.kind = Kind::FileKind,
                 .a = directionCode(direction),
                 .b = static_cast<std::uint8_t>(kind)});
  }
  const bool sent = direction == Direction::Sent;
  float& otherFiles = sent ? stats_.txOtherFiles : stats_.rxOtherFiles;
  otherFiles += 1;
  if (kind != FileCount::Other) {
    float& count = kind == FileCount::Packets ? (sent ? stats_.txPackets : stats_.rxPackets)
                   : kind == FileCount::Bundles ? (sent ? stats_.txBundles : stats_.rxBundles)
                                                : (sent ? stats_.txTics : stats_.rxTics);
    count += 1;
    otherFiles -= 1;
    view_->showFileCount(direction, kind, count);
  }
  view_->showOtherFiles(direction, otherFiles);
}

void FigureOps::onlineTime(CallSide side, float seconds, float minutes) {
  if (record_ != nullptr) {
    // The minutes go into split and the seconds into the low half of value; apply() and
    // replayFigure() read them from the same places.
    return note({.kind = Kind::OnlineTime,
                 .a = sideCode(side),
                 .split = std::bit_cast<std::uint32_t>(minutes),
                 .value = std::bit_cast<std::uint32_t>(seconds)});
  }
  const bool incoming = side == CallSide::Incoming;
  addOnline(incoming, seconds, minutes);
  view_->showOnlineTime(side, incoming ? stats_.pollerOnlineMajor : stats_.pollingOnlineMajor,
                        incoming ? stats_.pollerOnlineMinor : stats_.pollingOnlineMinor);
}

// Adds to an on-line time held as minutes (major) and seconds (minor), carrying when the seconds
// pass 59. From 50 seconds, adding 30 seconds and 2 minutes gives 200; ceil((200 - 59) / 60) = 3
// minutes are carried and 20 seconds remain.
void FigureOps::addOnline(bool incoming, float seconds, float minutes) {
  float& major = incoming ? stats_.pollerOnlineMajor : stats_.pollingOnlineMajor;
  float& minor = incoming ? stats_.pollerOnlineMinor : stats_.pollingOnlineMinor;
  minor = checkedSingle(minor + seconds + 60.0f * minutes);
  if (minor > 59) {
    // As many minutes carried as taking 60 away, one at a time, would.
    const double carried = std::ceil((double(minor) - 59.0) / 60.0);
    major = checkedSingle(double(major) + carried);
    minor = static_cast<float>(double(minor) - 60.0 * carried);
  }
}

// The total is kept in single precision and checked after each addition, so an overflow ends the
// run with a Failure before the new total is stored or shown.
void FigureOps::cost(float cost) {
  if (record_ != nullptr) {
    return note({.kind = Kind::Cost, .split = std::bit_cast<std::uint32_t>(cost)});
  }
  stats_.costTotal = checkedSingle(stats_.costTotal + cost);
  view_->showCost(stats_.costTotal);
}

void FigureOps::firstDate(std::string_view date) {
  if (record_ != nullptr) return note({.kind = Kind::FirstDate}, {date});
  view_->showFirstDate(date);
}

void FigureOps::firstTime(std::string_view time) {
  if (record_ != nullptr) return note({.kind = Kind::FirstTime}, {time});
  view_->showFirstTime(time);
}

// The two texts are recorded one after the other, and split is the length of the date: for "Mon 01
// Jan 96," it is 14, and the rest is the time.
void FigureOps::pollEndedAbnormally(std::string_view date, std::string_view time) {
  if (record_ != nullptr) {
    return note(
        {.kind = Kind::PollEndedAbnormally, .split = static_cast<std::uint32_t>(date.size())},
        {date, time});
  }
  view_->showPollEndedAbnormally(date, time);
}

// Needs both a record and a summer to be set, as neither pointer is checked.
void FigureOps::sumLast() { summer_->take(*record_); }

// Besides showing the counter, this sets the colour that later output starts from. The replays
// depend on it, since byte totals are shown in the current colour.
void FigureOps::lineRead(std::int32_t counter) {
  view_->showLineCount(counter);
  view_->screen().setColour(2, 0);
}

// Carries out one recorded operation by calling the method that noted it, or the session listener.
// record_ must be null here, otherwise the methods would note the operation again instead of doing
// it. `text` is exactly the operation's own text.
void FigureOps::apply(const FigureOp& op, std::string_view text) {
  const auto single = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
  const auto whole = [](std::uint64_t bits) { return static_cast<std::int64_t>(bits); };
  const auto twoTexts = [&text](std::uint32_t split) {
    return std::pair{text.substr(0, split), text.substr(split)};
  };
  switch (op.kind) {
    case Kind::SpeedClasses: return stats_.takeSpeedClasses({op.a, op.b});
    case Kind::Reject: return reject();
    case Kind::HumanCaller: return humanCaller();
    case Kind::Poll: return poll(sideOf(op.a));
    case Kind::FailedCall: return failedCall();
    case Kind::PollerError: return pollerError();
    case Kind::PollingError: return pollingError();
    case Kind::PasswordError: return passwordError();
    case Kind::HandshakeFailure: return handshakeFailure(sideOf(op.a));
    case Kind::ErrorLine:
      return errorLine(op.a != 0, op.b == 1 ? "Send" : op.b == 2 ? "Rcvd" : "");
    case Kind::OtherErrorTakenBack: return otherErrorTakenBack();
    case Kind::ErrorOrNoteLine: return errorOrNoteLine();
    case Kind::Message: return message({text});
    case Kind::Alert: return alert();
    case Kind::FileError: return fileError(directionOf(op.a));
    case Kind::CompleteFile:
      // Both readings of value are passed on, and the plain flag makes completeFile() use the
      // right one.
      return completeFile(directionOf(op.a), op.b != 0, whole(op.value),
                          std::bit_cast<double>(op.value), single(op.split));
    case Kind::FileKind: return fileKind(directionOf(op.a), static_cast<FileCount>(op.b));
    case Kind::OnlineTime:
      return onlineTime(sideOf(op.a), single(static_cast<std::uint32_t>(op.value)),
                        single(op.split));
    case Kind::Cost: return cost(single(op.split));
    case Kind::FirstDate: return firstDate(text);
    case Kind::FirstTime: return firstTime(text);
    case Kind::PollEndedAbnormally: {
      const auto [date, time] = twoTexts(op.split);
      return pollEndedAbnormally(date, time);
    }
    default: break;
  }
  // Each case above returns, so only the kinds it does not list get here: reports to the session
  // listener, which change no statistics.
  switch (op.kind) {
    case Kind::BeginSession: {
      const auto [date, time] = twoTexts(op.split);
      return sessions_->beginSession(sideOf(op.a), date, time);
    }
    case Kind::Identify: {
      const auto [address, name] = twoTexts(op.split);
      return sessions_->identify(address, name);
    }
    case Kind::IdentifyKeepingName: {
      const auto [address, name] = twoTexts(op.split);
      return sessions_->identifyKeepingName(address, name);
    }
    case Kind::CountFile: return sessions_->countFile(directionOf(op.a), op.b != 0, whole(op.value));
    case Kind::CountFiles: {
      // This operation carries two 64-bit numbers: the file count in value and the bytes as the
      // raw bytes of its text. They are copied out because a place within the texts need not be
      // aligned for an integer; the text must hold all 8 bytes.
      std::int64_t bytes = 0;
      std::memcpy(&bytes, text.data(), sizeof bytes);
      return sessions_->countFiles(directionOf(op.a), whole(op.value), bytes);
    }
    case Kind::AddOnline: return sessions_->addOnline(std::bit_cast<double>(op.value));
    case Kind::AddCost: return sessions_->addCost(std::bit_cast<double>(op.value));
    case Kind::EndSession: return sessions_->endSession(op.a != 0);
    case Kind::CloseOpenSession: return sessions_->closeOpenSession();
    case Kind::CountFailedCall: return sessions_->countFailedCall(text);
    default: return;
  }
}

// Applies a stretch of the record with its shows gathered in `shows`, then puts them on the window
// together. Returns false if the error pause is not silent or if `shows` could not keep
// everything; statistics and colour are then put back. When an operation throws, only the colour
// is put back and the statistics stay as they were at the failure.
bool FigureOps::replayKeepingShows(const FigureRecord& record, FigureRecordPlace from,
                                   const FigureRecordPlace& to, LastShows& shows) {
  // A beep or a wait cannot be put off.
  if (!pause_->silent()) return false;
  const Statistics before = stats_;
  TextScreen& screen = view_->screen();
  const std::uint8_t attribute = screen.attribute();
  shows.begin();
  view_->keepShowsIn(&shows);
  try {
    replayOps(record, from, to, &shows);
  } catch (...) {
    // The view has to let go of `shows` before the exception leaves, or later output would still
    // be kept there instead of reaching the window.
    view_->keepShowsIn(nullptr);
    screen.setAttribute(attribute);
    throw;
  }
  view_->keepShowsIn(nullptr);
  if (!shows.kept()) {
    stats_ = before;
    screen.setAttribute(attribute);
    return false;
  }
  shows.showOn(*view_);
  return true;
}

// Does the work of replayKeepingShows() from a summary of the stretch: the changes of the
// whole-number counts come as ready sums, and only the operations listed in the summary are
// carried out one by one. It refuses, before changing anything, a summary made for other
// operations, for another starting colour or for a different list of counts.
bool FigureOps::replaySummed(const FigureRecord& record, const StretchSummary& summary,
                             const FigureRecordPlace& from, const FigureRecordPlace& to,
                             LastShows& shows) {
  if (!summary.usable || summary.from != from.op || summary.to != to.op) return false;
  if (summary.alerts && !pause_->silent()) return false;
  TextScreen& screen = view_->screen();
  const std::uint8_t attribute = screen.attribute();
  if (summary.assumesAttribute && attribute != summary.startAttribute) return false;
  // The list holds pointers into stats_ and is made once. It stays valid because stats_ is
  // restored by assignment, in place.
  if (counts_.empty()) listCounts(stats_, counts_);
  if (summary.changes.size() != counts_.size()) return false;
  // Whole numbers of single precision are exact up to 2^24.
  constexpr double kExact = 16777216.0;
  for (const float* count : counts_) {
    // Past this limit adding 1 to a float can be lost, so one sum could differ from single steps.
    // A count of 16777210 with at most 6 changes is accepted, with 7 it is refused. The absolute
    // value is taken because otherErrors can fall below zero.
    if (std::fabs(double(*count)) + double(summary.mostChanges) > kExact) return false;
  }
  const Statistics before = stats_;
  const std::string_view texts = record.texts;
  shows.begin();
  view_->keepShowsIn(&shows);
  try {
    // The counts' shows, each with the run's count plus its change there,
    // among the shows of the operations applied.
    auto show = summary.shows.begin();
    // Merges the counts' shows with those of the applied operations by their order number, so that
    // a later show of either sort stays the later one. It reads the counts as they were before the
    // stretch, which is why the summed changes are added only after the loop.
    const auto keepShowsTo = [&](std::uint64_t shown) {
      for (; show != summary.shows.end() && show->order <= shown; ++show) {
        shows.keepFigureShow(*show, double(*counts_[show->figure]) - StretchSummary::kBase,
                             double(*counts_[show->other]) - StretchSummary::kBase);
      }
    };
    // The record was made on another processor: its operations are
    // fetched a few ahead.
    constexpr std::size_t kAhead = 16;
    const std::size_t count = summary.ops.size();
    for (std::size_t k = 0; k < count; ++k) {
      const StretchSummary::Op& summed = summary.ops[k];
      if (k + kAhead < count) __builtin_prefetch(&record.ops[summary.ops[k + kAhead].op]);
      keepShowsTo(summed.shown);
      const FigureOp& op = record.ops[summed.op];
      if (replayFigure(op, summed.pollClass, summed.attribute, shows)) continue;
      // apply() finds the poll class and colour in stats_ and on the screen, not in arguments, so
      // both are set to what they were at this point of the stretch.
      stats_.pollClass = summed.pollClass;
      screen.setAttribute(summed.attribute);
      // The summary gives the place of the text, since the operations it leaves out are not walked
      // over and their texts could not be counted off.
      apply(op, texts.substr(summed.text, op.text));
    }
    // Shows that come after the last listed operation are still waiting; the largest order number
    // lets them all through.
    keepShowsTo(std::numeric_limits<std::uint64_t>::max());
  } catch (...) {
    view_->keepShowsIn(nullptr);
    screen.setAttribute(attribute);
    throw;
  }
  view_->keepShowsIn(nullptr);
  // Only the final line number is kept, where replayOps() shows each change of it.
  if (to.line != from.line) shows.keepLineCount(to.line);
  if (!shows.kept()) {
    stats_ = before;
    screen.setAttribute(attribute);
    return false;
  }
  // From here on nothing can refuse the stretch any more, so the sums are added once and need no
  // way back.
  for (std::size_t i = 0; i < counts_.size(); ++i) *counts_[i] += summary.changes[i];
  // The loop has overwritten the poll class. If the stretch itself set none, the one from before
  // it returns.
  stats_.pollClass = summary.setsPollClass ? summary.pollClass : before.pollClass;
  stats_.callerClass = summary.setsCallerClass ? summary.callerClass : before.callerClass;
  screen.setAttribute(summary.endAttribute);
  shows.showOn(*view_);
  return true;
}

// With P poll classes the slots are 0 to 2P-1 for byte totals, 2P to 4P-1 for rates, 4P and 4P+1
// for the on-line times and 4P+2 for the cost, which makes 4P+3. The numbers used in
// replayFigure() must stay within that.
static_assert(4 * Statistics::kPollClasses + 3 <= LastShows::kSlots,
              "a slot for every byte total, rate, on-line time and the cost");

// The short way for files, on-line times and costs: it changes the same figures as apply() would,
// but hands `shows` the value with its cell and slot instead of going through the view. For other
// kinds it returns false with nothing changed, and the caller must use apply().
bool FigureOps::replayFigure(const FigureOp& op, std::uint8_t pollClass, std::uint8_t attribute,
                             LastShows& shows) {
  constexpr std::uint8_t ink = WindowView::kFiguresInk;
  switch (op.kind) {
    case Kind::CompleteFile: {
      // A poll class without cells is left to apply(), which fails there.
      if (pollClass < 1 || pollClass > Statistics::kPollClasses) return false;
      // The cells are looked up at the first file and then kept, indexed by direction code and by
      // class from 1.
      if (!cellsFound_) {
        cellsFound_ = true;
        for (int c = 1; c <= Statistics::kPollClasses; ++c) {
          fileCells_[0][c] = cells::bytesSentCell(c);
          fileCells_[1][c] = cells::bytesReceivedCell(c);
          rateCells_[0][c] = cells::rateSentCell(c);
          rateCells_[1][c] = cells::rateReceivedCell(c);
        }
      }
      const bool sent = op.a == 0;
      const std::int64_t added =
          addFile(sent, pollClass, op.b != 0, static_cast<std::int64_t>(op.value),
                  std::bit_cast<double>(op.value), std::bit_cast<float>(op.split));
      sessions_->countFile(directionOf(op.a), true, added);
      // Slots: the byte totals, then the rates, by direction and class;
      // the on-line times and the cost after them.
      const int slot = op.a * Statistics::kPollClasses + (pollClass - 1);
      // The byte total takes the colour current at this operation, whereas the rate has the fixed
      // ink of the figures.
      shows.keepByteTotal(fileCells_[op.a][pollClass],
                          sent ? stats_.bytesSent[pollClass] : stats_.bytesReceived[pollClass],
                          attribute, slot);
      const float& rate = sent ? stats_.rateSent[pollClass] : stats_.rateReceived[pollClass];
      if (rate != 0) {
        shows.keepCount(rateCells_[op.a][pollClass], rate, &rate, false, ink,
                        2 * Statistics::kPollClasses + slot);
      }
      return true;
    }
    case Kind::OnlineTime: {
      const bool incoming = op.a == 0;
      addOnline(incoming, std::bit_cast<float>(static_cast<std::uint32_t>(op.value)),
                std::bit_cast<float>(op.split));
      shows.keepOnlineTime(incoming ? cells::kPollerOnline : cells::kPollingOnline,
                           incoming ? stats_.pollerOnlineMajor : stats_.pollingOnlineMajor,
                           incoming ? stats_.pollerOnlineMinor : stats_.pollingOnlineMinor, ink,
                           4 * Statistics::kPollClasses + op.a);
      return true;
    }
    case Kind::Cost:
      // Repeats the addition in cost(), so a change of one has to be made in the other.
      stats_.costTotal = checkedSingle(stats_.costTotal + std::bit_cast<float>(op.split));
      shows.keepCost(stats_.costTotal, ink, 4 * Statistics::kPollClasses + 2);
      return true;
    default: return false;
  }
}

void FigureOps::replay(const FigureRecord& record, FigureRecordPlace from,
                       const FigureRecordPlace& to) {
  replayOps(record, from, to, nullptr);
}

// Applies the operations from `from` up to but not including `to`. `from` is a copy that moves
// along as the current line and text position. With `shows` null every operation goes through
// apply().
void FigureOps::replayOps(const FigureRecord& record, FigureRecordPlace from,
                          const FigureRecordPlace& to, LastShows* shows) {
  const std::string_view texts = record.texts;
  const FigureOp* ops = record.ops.data();
  TextScreen& screen = view_->screen();
  for (std::size_t i = from.op; i < to.op; ++i) {
    const FigureOp& op = ops[i];
    if (op.line != 0 && op.line != from.line) {
      from.line = op.line;
      lineRead(op.line);
    }
    const int pollClass = stats_.pollClass;
    // The range is tested on the int, before the cast: 257 would become class 1 in 8 bits.
    if (shows != nullptr && pollClass >= 1 && pollClass <= Statistics::kPollClasses &&
        replayFigure(op, static_cast<std::uint8_t>(pollClass), screen.attribute(), *shows)) {
      // The colour its shows leave.
      screen.setAttribute(WindowView::kFiguresInk);
    } else {
      apply(op, texts.substr(from.text, op.text));
    }
    // The position moves on for every operation, also for those taken by replayFigure(); a text
    // missed here would shift all that follow.
    from.text += op.text;
  }
  // Lines read after the last operation left nothing in the record, so the counter is brought up
  // to the end of the stretch here.
  if (from.line != to.line) lineRead(to.line);
}

}  // namespace talmor
