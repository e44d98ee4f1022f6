// FigureOps: every change of the run's figures (Statistics) and every
// figure, message and alert the analyses show, as named operations.
//
// A reading applies them at once: the statistics change, the window shows
// the new value, the alert beeps or pauses. A reading of a stretch of the
// log on a thread of its own records them instead (recordInto): what it
// does not know, the totals before its stretch, is then not needed, since
// no operation hands a figure back to the analysis. Played back in log
// order on the run's own figures (replay), the record gives exactly what
// applying the operations there would have given: the same single-precision
// sums added in the same order, the same cells written in the same order,
// each after the line counter and the reading ink of its line, and the
// session listener's calls in between.
//
// Nothing here throws but what applying does: Failure{6} where a figure
// leaves the single-precision range, Aborted from the alert's pause, what
// the session listener throws; recording throws std::bad_alloc only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "figures/call_side.h"
#include "figures/file_counts.h"
#include "figures/speed_classes.h"
#include "nodes/session_listener.h"
#include "screen/figure_cells.h"

namespace talmor {

class ErrorPause;
class LastShows;
class StretchSummer;
struct StretchSummary;
class WindowView;
struct Statistics;

// One recorded operation: its kind and arguments, and the line counter
// when it was made (0 for a call of the session listener). A text argument
// (or two, one after the other) lies in the record's texts, `text` bytes
// long, after those of the operations before it.
struct FigureOp {
  enum class Kind : std::uint8_t {
    SpeedClasses,
    Reject,
    HumanCaller,
    Poll,
    FailedCall,
    PollerError,
    PollingError,
    PasswordError,
    HandshakeFailure,
    ErrorLine,
    OtherErrorTakenBack,
    ErrorOrNoteLine,
    Message,
    Alert,
    FileError,
    CompleteFile,
    FileKind,
    OnlineTime,
    Cost,
    FirstDate,
    FirstTime,
    PollEndedAbnormally,
    // The session listener's calls.
    BeginSession,
    Identify,
    IdentifyKeepingName,
    CountFile,
    CountFiles,
    AddOnline,
    AddCost,
    EndSession,
    CloseOpenSession,
    CountFailedCall,
  };
  Kind kind;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::int32_t line = 0;
  std::uint32_t text = 0;
  // The bits of a single-precision figure, or where the second of two
  // texts begins.
  std::uint32_t split = 0;
  // The bits of a double-precision figure, or a whole number.
  std::uint64_t value = 0;
};

// The operations of a stretch, in the order they were made.
struct FigureRecord {
  std::vector<FigureOp> ops;
  std::string texts;

  // Appends `op` with `pieces` as its text.
  void add(FigureOp op, std::initializer_list<std::string_view> pieces = {}) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) {
      texts.append(piece);
      size += piece.size();
    }
    op.text = static_cast<std::uint32_t>(size);
    ops.push_back(op);
  }
};

// Where a replay stands in a record: the next operation, its text, and
// the line counter the window shows.
struct FigureRecordPlace {
  std::size_t op = 0;
  std::size_t text = 0;
  std::int32_t line = 0;
};

class FigureOps {
 public:
  // The figures, the window they are shown in, the alert; all must
  // outlive this. Sessions go to `sessions`.
  FigureOps(Statistics& stats, WindowView& view, ErrorPause& pause, SessionListener& sessions)
      : stats_(stats), view_(&view), pause_(&pause), sessions_(&sessions) {}
  FigureOps(const FigureOps&) = delete;
  FigureOps& operator=(const FigureOps&) = delete;

  // Where applied operations report to the session listener.
  void reportSessionsTo(SessionListener& sessions) { sessions_ = &sessions; }
  // From now on the operations are recorded into `record` (null: applied
  // again), each with the line counter `*lineCounter` holds.
  void recordInto(FigureRecord* record, const std::int32_t* lineCounter) {
    record_ = record;
    lineCounter_ = lineCounter;
  }
  // From now on each operation recorded is also summed by `summer` (null:
  // no more), see stretch_summary.h.
  void sumInto(StretchSummer* summer) { summer_ = summer; }

  // A CONNECT line's speed word: the speed classes of what follows.
  void speedClasses(std::string_view speedWord);
  // A call rejected; a human caller (its caller class and a successful
  // connect); a mail session from `side` in the current poll class.
  void reject();
  void humanCaller();
  void poll(CallSide side);
  // Calls lost, sessions ended abnormally from either side.
  void failedCall();
  void pollerError();
  void pollingError();
  // A password error, a handshake failure of a call from `side`: counted
  // and shown, and taken back from the other errors.
  void passwordError();
  void handshakeFailure(CallSide side);
  // An error line of a session: an other error, or for an incomplete file
  // one of the file errors of the direction word 3 names ("Send", "Rcvd").
  void errorLine(bool incompleteFile, std::string_view transferWord);
  // An error or note line outside the session's own steps: counted among
  // the other errors and shown.
  void errorOrNoteLine();
  // An other error taken back (the line was counted as something else).
  void otherErrorTakenBack();
  // The message row, and the alert after it.
  void message(std::initializer_list<std::string_view> pieces);
  void alert();
  // An incomplete file of an outgoing call: a file error of `direction`.
  void fileError(Direction direction);
  // A complete file: its size (`wholeSize` when `plain`, otherwise `size`)
  // and seconds added to the current poll class's figures, its bytes
  // reported to the session listener, the total and the rate shown.
  void completeFile(Direction direction, bool plain, std::int64_t wholeSize, double size,
                    float fileSeconds);
  // A file counted in its kind: Bundles, Packets, Tics, or Other for any
  // other file (a request too).
  void fileKind(Direction direction, FileCount kind);
  // A session's on-line time added to the pair of `side` and shown.
  void onlineTime(CallSide side, float seconds, float minutes);
  // A call's cost added to the total and shown.
  void cost(float cost);
  // The first date and time of the log; a session that ended abnormally.
  void firstDate(std::string_view date);
  void firstTime(std::string_view time);
  void pollEndedAbnormally(std::string_view date, std::string_view time);

  // Applies the operations of `record` from `from` up to `to` here (on
  // these figures, this window, this alert and listener), as they were
  // made: each after the line counter its line moved the window's counter
  // to, and the reading ink that every line read leaves. `to.line` is the
  // counter at `to`, which the window then shows. Throws what applying
  // throws.
  void replay(const FigureRecord& record, FigureRecordPlace from, const FigureRecordPlace& to);
  // As replay(), for a record with no calls of the session listener, but
  // the window's figures kept in `shows` (see last_shows.h) and shown once
  // each at the end. Returns false, and leaves the figures and the window
  // as they were, where that would not leave the window as replay() does
  // (or an alert would beep or wait): the stretch is then to be replayed.
  // Throws what replay() throws, the figures then changed in part, the
  // window as it was.
  bool replayKeepingShows(const FigureRecord& record, FigureRecordPlace from,
                          const FigureRecordPlace& to, LastShows& shows);
  // As replayKeepingShows(), with the stretch summed on the thread that
  // recorded it (`summary`, which must be of `from` to `to`): the counts changed
  // at once, the other operations applied in order, the shows kept in
  // `shows` and shown at the end. Returns false, and leaves the figures
  // and the window as they were, where the summary cannot stand for the
  // stretch here (see stretch_summary.h) or that would not leave the window
  // as replay() does. Throws what replay() throws, the figures then
  // changed in part, the window as it was.
  bool replaySummed(const FigureRecord& record, const StretchSummary& summary,
                    const FigureRecordPlace& from, const FigureRecordPlace& to, LastShows& shows);

  // One recorded operation `op` (its text `text`) applied here.
  void apply(const FigureOp& op, std::string_view text);
  // What a line read leaves on the window: its counter, the reading ink.
  void lineRead(std::int32_t counter);

 private:
  // Records `op` with its line.
  void note(FigureOp op, std::initializer_list<std::string_view> pieces = {}) {
    op.line = *lineCounter_;
    record_->add(op, pieces);
    if (summer_ != nullptr) sumLast();
  }
  // The summer takes the operation just recorded.
  void sumLast();
  // A complete file's figures in poll class `c` (1-14): its size
  // (`wholeSize` when `plain`, otherwise `size`) added to the bytes, its
  // seconds to the seconds, the rate worked out again. Returns the bytes
  // added. Throws Failure{6} where a figure leaves its range.
  std::int64_t addFile(bool sent, int c, bool plain, std::int64_t wholeSize, double size,
                       float fileSeconds);
  // A session's on-line time added to the pair of the incoming calls (or
  // the outgoing ones), the minutes over 59 carried. Throws Failure{6}.
  void addOnline(bool incoming, float seconds, float minutes);
  // Within a replay that keeps the shows: a complete file, an on-line
  // time or a cost (`op`) applied in poll class `pollClass`, its shows
  // kept in `shows` (by slot) as applying it with the screen's colour
  // `attribute` keeps them, the session listener told of the file.
  // Returns false for any other operation, and for a complete file in a
  // class without cells (apply() fails there). Throws Failure{6} where a
  // figure leaves its range.
  bool replayFigure(const FigureOp& op, std::uint8_t pollClass, std::uint8_t attribute,
                    LastShows& shows);
  // replay(), with the shows kept in `shows` where it is not null (the
  // window then keeps its shows there too).
  void replayOps(const FigureRecord& record, FigureRecordPlace from, const FigureRecordPlace& to,
                 LastShows* shows);

  Statistics& stats_;
  WindowView* view_ = nullptr;
  ErrorPause* pause_ = nullptr;
  SessionListener* sessions_ = nullptr;
  FigureRecord* record_ = nullptr;
  const std::int32_t* lineCounter_ = nullptr;
  StretchSummer* summer_ = nullptr;
  // The counts of stats_ (listCounts), once a summed stretch was replayed.
  std::vector<float*> counts_;
  // The cells of the byte totals and the rates by direction (sent first)
  // and poll class, once a complete file was replayed so.
  ScreenCell fileCells_[2][kPollClasses + 1]{};
  ScreenCell rateCells_[2][kPollClasses + 1]{};
  bool cellsFound_ = false;
};

// The session listener of a reading that records: each call goes into the
// record, to be made on the run's own listener by FigureOps::replay.
class RecordedSessions final : public SessionListener {
 public:
  explicit RecordedSessions(FigureRecord& record) : record_(record) {}

  void beginSession(CallSide side, std::string_view date, std::string_view time) override {
    record_.add({.kind = FigureOp::Kind::BeginSession,
                 .a = static_cast<std::uint8_t>(side == CallSide::Incoming ? 0 : 1),
                 .split = static_cast<std::uint32_t>(date.size())},
                {date, time});
  }
  void identify(std::string_view address, std::string_view systemName) override {
    record_.add({.kind = FigureOp::Kind::Identify,
                 .split = static_cast<std::uint32_t>(address.size())},
                {address, systemName});
  }
  void identifyKeepingName(std::string_view address, std::string_view systemName) override {
    record_.add({.kind = FigureOp::Kind::IdentifyKeepingName,
                 .split = static_cast<std::uint32_t>(address.size())},
                {address, systemName});
  }
  void countFile(Direction direction, bool complete, std::int64_t bytes) override {
    record_.add({.kind = FigureOp::Kind::CountFile,
                 .a = static_cast<std::uint8_t>(direction == Direction::Sent ? 0 : 1),
                 .b = complete,
                 .value = static_cast<std::uint64_t>(bytes)});
  }
  void countFiles(Direction direction, std::int64_t files, std::int64_t bytes) override {
    // The byte count goes with the texts, as its 8 bytes.
    char bytesText[sizeof bytes];
    std::memcpy(bytesText, &bytes, sizeof bytes);
    record_.add({.kind = FigureOp::Kind::CountFiles,
                 .a = static_cast<std::uint8_t>(direction == Direction::Sent ? 0 : 1),
                 .value = static_cast<std::uint64_t>(files)},
                {std::string_view(bytesText, sizeof bytesText)});
  }
  void addOnline(double seconds) override {
    record_.add({.kind = FigureOp::Kind::AddOnline, .value = std::bit_cast<std::uint64_t>(seconds)});
  }
  void addCost(double hundredths) override {
    record_.add(
        {.kind = FigureOp::Kind::AddCost, .value = std::bit_cast<std::uint64_t>(hundredths)});
  }
  void endSession(bool failed) override {
    record_.add({.kind = FigureOp::Kind::EndSession, .a = failed});
  }
  void closeOpenSession() override { record_.add({.kind = FigureOp::Kind::CloseOpenSession}); }
  void countFailedCall(std::string_view address) override {
    record_.add({.kind = FigureOp::Kind::CountFailedCall}, {address});
  }

 private:
  FigureRecord& record_;
};

}  // namespace talmor
