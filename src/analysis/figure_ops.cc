#include "analysis/figure_ops.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "analysis/checked_single.h"
#include "analysis/file_transfer.h"
#include "analysis/statistics.h"
#include "failure/run_end.h"
#include "figures/byte_total.h"
#include "nodes/session_listener.h"
#include "screen/error_pause.h"
#include "screen/last_shows.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

using Kind = FigureOp::Kind;

std::uint8_t sideCode(CallSide side) { return side == CallSide::Incoming ? 0 : 1; }
CallSide sideOf(std::uint8_t code) { return code == 0 ? CallSide::Incoming : CallSide::Outgoing; }
std::uint8_t directionCode(Direction direction) { return direction == Direction::Sent ? 0 : 1; }
Direction directionOf(std::uint8_t code) { return code == 0 ? Direction::Sent : Direction::Received; }

}  // namespace

// The figures' changes, shown on `shows`: the window (WindowView) or the
// last shows of a stretch (LastShows), which take the same shows.
namespace {

template <class Shows>
void rejectOn(Statistics& stats, Shows& shows) {
  stats.rejects += 1;
  shows.showRejects(stats.rejects);
}

template <class Shows>
void humanCallerOn(Statistics& stats, Shows& shows) {
  float& callers = stats.callers[stats.callerClass];
  callers += 1;
  shows.showCallers(stats.callerClass, callers);
  stats.successfulConnects += 1;
  shows.showSuccessfulConnects(stats.successfulConnects);
}

template <class Shows>
void pollOn(Statistics& stats, Shows& shows, CallSide side) {
  auto& polls = side == CallSide::Incoming ? stats.pollsIn : stats.pollsOut;
  float& count = polls[stats.pollClass];
  count += 1;
  shows.showPolls(side, stats.pollClass, count);
}

template <class Shows>
void failedCallOn(Statistics& stats, Shows& shows) {
  stats.failedCalls += 1;
  shows.showFailedCalls(stats.failedCalls);
}

template <class Shows>
void pollerErrorOn(Statistics& stats, Shows& shows) {
  stats.pollerErrors += 1;
  shows.showPollerErrors(stats.pollerErrors);
}

template <class Shows>
void pollingErrorOn(Statistics& stats, Shows& shows) {
  stats.pollingErrors += 1;
  shows.showPollingErrors(stats.pollingErrors);
}

template <class Shows>
void passwordErrorOn(Statistics& stats, Shows& shows) {
  stats.passwordErrors += 1;
  shows.showPasswordErrors(stats.passwordErrors);
  stats.otherErrors -= 1;
}

template <class Shows>
void handshakeFailureOn(Statistics& stats, Shows& shows, CallSide side) {
  // An outgoing call's handshake failures count among the polling errors.
  float& counter =
      side == CallSide::Incoming ? stats.pollerHandshakeFailures : stats.pollingErrors;
  counter += 1;
  shows.showHandshakeFailures(side, counter);
  stats.otherErrors -= 1;
}

// `transferWord`: 1 for "Send", 2 for "Rcvd", 0 for any other word.
template <class Shows>
void errorLineOn(Statistics& stats, Shows& shows, bool incompleteFile, int transferWord) {
  stats.otherErrors += 1;
  if (incompleteFile) {
    if (transferWord == 1) stats.txFileErrors += 1;
    if (transferWord == 2) stats.rxFileErrors += 1;
    stats.otherErrors -= 1;
  }
  shows.showErrorLineCounts(incompleteFile, stats.txFileErrors, stats.rxFileErrors,
                            stats.otherErrors);
}

template <class Shows>
void errorOrNoteLineOn(Statistics& stats, Shows& shows) {
  stats.otherErrors += 1;
  shows.showOtherErrors(stats.otherErrors);
}

template <class Shows>
void fileErrorOn(Statistics& stats, Shows& shows, Direction direction) {
  float& errors = direction == Direction::Sent ? stats.txFileErrors : stats.rxFileErrors;
  errors += 1;
  stats.otherErrors -= 1;
  shows.showFileErrors(direction, errors);
}

template <class Shows>
void completeFileOn(Statistics& stats, Shows& shows, SessionListener& sessions,
                    Direction direction, bool plain, std::int64_t wholeSize, double size,
                    float fileSeconds) {
  const bool sent = direction == Direction::Sent;
  const int c = stats.pollClass;
  std::int64_t& bytes = sent ? stats.bytesSent[c] : stats.bytesReceived[c];
  float& seconds = sent ? stats.secondsSent[c] : stats.secondsReceived[c];
  float& rate = sent ? stats.rateSent[c] : stats.rateReceived[c];
  const std::int64_t before = bytes;
  bytes = plain ? addBytes(bytes, wholeSize) : FileTransfer::addSize(bytes, size);
  seconds = checkedSingle(seconds + fileSeconds);
  if (seconds != 0) rate = checkedSingle(double(static_cast<float>(bytes)) / double(seconds));
  // A stretch kept for the window has no node table to tell.
  if constexpr (!std::is_same_v<Shows, LastShows>) sessions.countFile(direction, true, bytes - before);
  shows.showBytes(direction, c, bytes);
  if (rate != 0) shows.showRate(direction, c, rate);
}

template <class Shows>
void fileKindOn(Statistics& stats, Shows& shows, Direction direction, FileCount kind) {
  const bool sent = direction == Direction::Sent;
  float& otherFiles = sent ? stats.txOtherFiles : stats.rxOtherFiles;
  otherFiles += 1;
  if (kind != FileCount::Other) {
    float& count = kind == FileCount::Packets ? (sent ? stats.txPackets : stats.rxPackets)
                   : kind == FileCount::Bundles ? (sent ? stats.txBundles : stats.rxBundles)
                                                : (sent ? stats.txTics : stats.rxTics);
    count += 1;
    otherFiles -= 1;
    shows.showFileCount(direction, kind, count);
  }
  if (otherFiles != 0) {
    shows.showFileCount(direction, FileCount::Other, otherFiles);
  }
}

template <class Shows>
void onlineTimeOn(Statistics& stats, Shows& shows, CallSide side, float seconds, float minutes) {
  const bool incoming = side == CallSide::Incoming;
  float& major = incoming ? stats.pollerOnlineMajor : stats.pollingOnlineMajor;
  float& minor = incoming ? stats.pollerOnlineMinor : stats.pollingOnlineMinor;
  minor = checkedSingle(minor + seconds + 60.0f * minutes);
  if (minor > 59) {
    // As many minutes carried as taking 60 away, one at a time, would.
    const double carried = std::ceil((double(minor) - 59.0) / 60.0);
    major = checkedSingle(double(major) + carried);
    minor = static_cast<float>(double(minor) - 60.0 * carried);
  }
  shows.showOnlineTime(side, major, minor);
}

template <class Shows>
void costOn(Statistics& stats, Shows& shows, float cost) {
  stats.costTotal = checkedSingle(stats.costTotal + cost);
  shows.showCost(stats.costTotal);
}

int transferWordCode(std::string_view transferWord) {
  return transferWord == "Send" ? 1 : transferWord == "Rcvd" ? 2 : 0;
}

}  // namespace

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

void FigureOps::reject() {
  if (record_ != nullptr) return note({.kind = Kind::Reject});
  rejectOn(stats_, *view_);
}

void FigureOps::humanCaller() {
  if (record_ != nullptr) return note({.kind = Kind::HumanCaller});
  humanCallerOn(stats_, *view_);
}

void FigureOps::poll(CallSide side) {
  if (record_ != nullptr) return note({.kind = Kind::Poll, .a = sideCode(side)});
  pollOn(stats_, *view_, side);
}

void FigureOps::failedCall() {
  if (record_ != nullptr) return note({.kind = Kind::FailedCall});
  failedCallOn(stats_, *view_);
}

void FigureOps::pollerError() {
  if (record_ != nullptr) return note({.kind = Kind::PollerError});
  pollerErrorOn(stats_, *view_);
}

void FigureOps::pollingError() {
  if (record_ != nullptr) return note({.kind = Kind::PollingError});
  pollingErrorOn(stats_, *view_);
}

void FigureOps::passwordError() {
  if (record_ != nullptr) return note({.kind = Kind::PasswordError});
  passwordErrorOn(stats_, *view_);
}

void FigureOps::handshakeFailure(CallSide side) {
  if (record_ != nullptr) return note({.kind = Kind::HandshakeFailure, .a = sideCode(side)});
  handshakeFailureOn(stats_, *view_, side);
}

void FigureOps::errorLine(bool incompleteFile, std::string_view transferWord) {
  const int word = transferWordCode(transferWord);
  if (record_ != nullptr) {
    return note({.kind = Kind::ErrorLine,
                 .a = incompleteFile,
                 .b = static_cast<std::uint8_t>(word)});
  }
  errorLineOn(stats_, *view_, incompleteFile, word);
}

void FigureOps::errorOrNoteLine() {
  if (record_ != nullptr) return note({.kind = Kind::ErrorOrNoteLine});
  errorOrNoteLineOn(stats_, *view_);
}

void FigureOps::otherErrorTakenBack() {
  if (record_ != nullptr) return note({.kind = Kind::OtherErrorTakenBack});
  stats_.otherErrors -= 1;
}

void FigureOps::message(std::initializer_list<std::string_view> pieces) {
  if (record_ != nullptr) return note({.kind = Kind::Message}, pieces);
  view_->showMessage(pieces);
}

void FigureOps::alert() {
  if (record_ != nullptr) return note({.kind = Kind::Alert});
  pause_->alert();
}

void FigureOps::fileError(Direction direction) {
  if (record_ != nullptr) return note({.kind = Kind::FileError, .a = directionCode(direction)});
  fileErrorOn(stats_, *view_, direction);
}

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
  completeFileOn(stats_, *view_, *sessions_, direction, plain, wholeSize, size, fileSeconds);
}

void FigureOps::fileKind(Direction direction, FileCount kind) {
  if (record_ != nullptr) {
    return note({.kind = Kind::FileKind,
                 .a = directionCode(direction),
                 .b = static_cast<std::uint8_t>(kind)});
  }
  fileKindOn(stats_, *view_, direction, kind);
}

void FigureOps::onlineTime(CallSide side, float seconds, float minutes) {
  if (record_ != nullptr) {
    return note({.kind = Kind::OnlineTime,
                 .a = sideCode(side),
                 .split = std::bit_cast<std::uint32_t>(minutes),
                 .value = std::bit_cast<std::uint32_t>(seconds)});
  }
  onlineTimeOn(stats_, *view_, side, seconds, minutes);
}

void FigureOps::cost(float cost) {
  if (record_ != nullptr) {
    return note({.kind = Kind::Cost, .split = std::bit_cast<std::uint32_t>(cost)});
  }
  costOn(stats_, *view_, cost);
}

void FigureOps::firstDate(std::string_view date) {
  if (record_ != nullptr) return note({.kind = Kind::FirstDate}, {date});
  view_->showFirstDate(date);
}

void FigureOps::firstTime(std::string_view time) {
  if (record_ != nullptr) return note({.kind = Kind::FirstTime}, {time});
  view_->showFirstTime(time);
}

void FigureOps::pollEndedAbnormally(std::string_view date, std::string_view time) {
  if (record_ != nullptr) {
    return note(
        {.kind = Kind::PollEndedAbnormally, .split = static_cast<std::uint32_t>(date.size())},
        {date, time});
  }
  view_->showPollEndedAbnormally(date, time);
}

void FigureOps::lineRead(std::int32_t counter) {
  view_->showLineCount(counter);
  view_->screen().setColour(2, 0);
}

template <class Shows>
bool FigureOps::applyOn(const FigureOp& op, std::string_view text, Shows& shows) {
  const auto single = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
  const auto whole = [](std::uint64_t bits) { return static_cast<std::int64_t>(bits); };
  switch (op.kind) {
    case Kind::SpeedClasses: stats_.takeSpeedClasses({op.a, op.b}); return true;
    case Kind::Reject: rejectOn(stats_, shows); return true;
    case Kind::HumanCaller: humanCallerOn(stats_, shows); return true;
    case Kind::Poll: pollOn(stats_, shows, sideOf(op.a)); return true;
    case Kind::FailedCall: failedCallOn(stats_, shows); return true;
    case Kind::PollerError: pollerErrorOn(stats_, shows); return true;
    case Kind::PollingError: pollingErrorOn(stats_, shows); return true;
    case Kind::PasswordError: passwordErrorOn(stats_, shows); return true;
    case Kind::HandshakeFailure: handshakeFailureOn(stats_, shows, sideOf(op.a)); return true;
    case Kind::ErrorLine: errorLineOn(stats_, shows, op.a != 0, op.b); return true;
    case Kind::OtherErrorTakenBack: stats_.otherErrors -= 1; return true;
    case Kind::ErrorOrNoteLine: errorOrNoteLineOn(stats_, shows); return true;
    case Kind::Message: shows.showMessage({text}); return true;
    case Kind::Alert:
      if constexpr (std::is_same_v<Shows, LastShows>) {
        // A beep or a wait cannot be put off: such a stretch is played
        // back one operation at a time.
        if (!pause_->silent()) shows.cannotKeep();
      } else {
        pause_->alert();
      }
      return true;
    case Kind::FileError: fileErrorOn(stats_, shows, directionOf(op.a)); return true;
    case Kind::CompleteFile:
      completeFileOn(stats_, shows, *sessions_, directionOf(op.a), op.b != 0, whole(op.value),
                     std::bit_cast<double>(op.value), single(op.split));
      return true;
    case Kind::FileKind:
      fileKindOn(stats_, shows, directionOf(op.a), static_cast<FileCount>(op.b));
      return true;
    case Kind::OnlineTime:
      onlineTimeOn(stats_, shows, sideOf(op.a), single(static_cast<std::uint32_t>(op.value)),
                   single(op.split));
      return true;
    case Kind::Cost: costOn(stats_, shows, single(op.split)); return true;
    case Kind::FirstDate: shows.showFirstDate(text); return true;
    case Kind::FirstTime: shows.showFirstTime(text); return true;
    case Kind::PollEndedAbnormally:
      shows.showPollEndedAbnormally(text.substr(0, op.split), text.substr(op.split));
      return true;
    default: return false;
  }
}

void FigureOps::apply(const FigureOp& op, std::string_view text) {
  if (applyOn(op, text, *view_)) return;
  const auto whole = [](std::uint64_t bits) { return static_cast<std::int64_t>(bits); };
  const auto twoTexts = [&text](std::uint32_t split) {
    return std::pair{text.substr(0, split), text.substr(split)};
  };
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

bool FigureOps::replayKeepingShows(const FigureRecord& record, FigureRecordPlace from,
                                   const FigureRecordPlace& to, LastShows& shows) {
  const Statistics before = stats_;
  shows.begin(view_->screen().attribute(), from.line);
  const std::string_view texts = record.texts;
  const FigureOp* ops = record.ops.data();
  for (std::size_t i = from.op; i < to.op; ++i) {
    const FigureOp& op = ops[i];
    if (op.line != 0 && op.line != from.line) {
      from.line = op.line;
      shows.lineRead(op.line);
    }
    if (!applyOn(op, texts.substr(from.text, op.text), shows)) shows.cannotKeep();
    from.text += op.text;
  }
  if (from.line != to.line) shows.lineRead(to.line);
  if (!shows.kept()) {
    stats_ = before;
    return false;
  }
  shows.showOn(*view_);
  return true;
}

void FigureOps::replay(const FigureRecord& record, FigureRecordPlace from,
                       const FigureRecordPlace& to) {
  const std::string_view texts = record.texts;
  const FigureOp* ops = record.ops.data();
  for (std::size_t i = from.op; i < to.op; ++i) {
    const FigureOp& op = ops[i];
    if (op.line != 0 && op.line != from.line) {
      from.line = op.line;
      lineRead(op.line);
    }
    apply(op, texts.substr(from.text, op.text));
    from.text += op.text;
  }
  if (from.line != to.line) lineRead(to.line);
}

}  // namespace talmor
