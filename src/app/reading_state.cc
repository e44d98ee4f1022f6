#include "app/reading_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "analysis/log_clock.h"
#include "analysis/node_table.h"
#include "analysis/remote_identity.h"
#include "analysis/statistics.h"
#include "app/options.h"
#include "log/line_words.h"
#include "platform/record_coding.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"

namespace talmor {
namespace {

// A field added to one of these records must be added to the state below
// (and the state format's number raised); the sizes are there to say so.
static_assert(sizeof(Statistics) == 768, "Statistics changed: save the new field");
static_assert(sizeof(RemoteIdentity) == 3288, "RemoteIdentity changed: save the new field");
static_assert(sizeof(LogClock) == 248, "LogClock changed: save the new field");

constexpr int kCells = TextScreen::kRows * TextScreen::kColumns;

template <typename T, std::size_t N>
void saveFloats(RecordWriter& out, const std::array<T, N>& values) {
  for (const T value : values) out.f32(value);
}

template <std::size_t N>
void saveWholes(RecordWriter& out, const std::array<std::int64_t, N>& values) {
  for (const std::int64_t value : values) out.i64(value);
}

// A figure of the statistics: every reading keeps them finite (a value
// that is not ends the run with an overflow), so one that is not is no state.
float readFigure(RecordReader& in) {
  const float value = in.f32();
  if (!std::isfinite(value)) in.fail();
  return value;
}

// A count of the statistics: a whole number that each line read changes by
// one at most (some are taken back by one, so a hostile log may leave one
// below 0), so no larger than the lines read either way.
float readCount(RecordReader& in, std::int32_t lines) {
  const float value = readFigure(in);
  if (std::trunc(value) != value || std::fabs(double(value)) > double(lines)) in.fail();
  return value;
}

template <typename T, std::size_t N>
void readFloats(RecordReader& in, std::array<T, N>& values) {
  for (T& value : values) value = readFigure(in);
}

template <typename T, std::size_t N>
void readCounts(RecordReader& in, std::array<T, N>& values, std::int32_t lines) {
  for (T& value : values) value = readCount(in, lines);
}

// Byte totals by class: their sum stays in the 64-bit range, as that of a
// reading does (a byte figure past it ends the run with an overflow).
template <std::size_t N>
void readWholes(RecordReader& in, std::array<std::int64_t, N>& values) {
  std::int64_t sum = 0;
  for (std::int64_t& value : values) {
    value = in.i64();
    if (__builtin_add_overflow(sum, value, &sum)) in.fail();
  }
}

// `limits` with `more` bytes allowed past the log read (a few blanks that
// join words).
ReadingLimits andMore(const ReadingLimits& limits, std::uint64_t more) {
  return ReadingLimits{limits.logOffset > UINT64_MAX - more ? UINT64_MAX : limits.logOffset + more};
}

// A text taken from the log before the resume point: no longer than that.
void readLogText(RecordReader& in, std::string& text, const ReadingLimits& limits) {
  in.text(text, limits.logOffset);
}

void saveStatistics(RecordWriter& out, const Statistics& s) {
  out.i32(s.pollClass);
  out.i32(s.callerClass);
  saveFloats(out, s.pollsOut);
  saveFloats(out, s.pollsIn);
  saveWholes(out, s.bytesReceived);
  saveWholes(out, s.bytesSent);
  saveFloats(out, s.secondsReceived);
  saveFloats(out, s.secondsSent);
  saveFloats(out, s.rateSent);
  saveFloats(out, s.rateReceived);
  saveFloats(out, s.callers);
  for (const float value :
       {s.successfulConnects, s.rejects, s.failedCalls, s.pollerErrors,
        s.pollerHandshakeFailures, s.pollingErrors, s.passwordErrors, s.rxFileErrors,
        s.txFileErrors, s.otherErrors, s.txBundles, s.txPackets, s.txTics, s.txOtherFiles,
        s.rxBundles, s.rxPackets, s.rxTics, s.rxOtherFiles, s.pollerOnlineMajor,
        s.pollerOnlineMinor, s.pollingOnlineMajor, s.pollingOnlineMinor, s.costTotal}) {
    out.f32(value);
  }
}

// `lines`: the line counter saved with them.
void readStatistics(RecordReader& in, Statistics& s, std::int32_t lines) {
  s.pollClass = in.i32In(1, Statistics::kPollClasses);
  s.callerClass = in.i32In(0, Statistics::kCallerClasses);
  readCounts(in, s.pollsOut, lines);
  readCounts(in, s.pollsIn, lines);
  readWholes(in, s.bytesReceived);
  readWholes(in, s.bytesSent);
  readFloats(in, s.secondsReceived);
  readFloats(in, s.secondsSent);
  readFloats(in, s.rateSent);
  readFloats(in, s.rateReceived);
  readCounts(in, s.callers, lines);
  for (float* value :
       {&s.successfulConnects, &s.rejects, &s.failedCalls, &s.pollerErrors,
        &s.pollerHandshakeFailures, &s.pollingErrors, &s.passwordErrors, &s.rxFileErrors,
        &s.txFileErrors, &s.otherErrors, &s.txBundles, &s.txPackets, &s.txTics,
        &s.txOtherFiles, &s.rxBundles, &s.rxPackets, &s.rxTics, &s.rxOtherFiles}) {
    *value = readCount(in, lines);
  }
  for (float* value : {&s.pollerOnlineMajor, &s.pollerOnlineMinor, &s.pollingOnlineMajor,
                       &s.pollingOnlineMinor, &s.costTotal}) {
    *value = readFigure(in);
  }
}

void saveIdentity(RecordWriter& out, const RemoteIdentity& identity) {
  for (const std::string& text : identity.unexpectedPasswords) out.text(text);
  out.i32(identity.unexpectedCount);
  for (const std::string& text : identity.akaList) out.text(text);
  out.i32(identity.akaEnd);
  out.i32(identity.nextAkaSlot);
  out.flag(identity.identified);
  out.flag(identity.connectWritten);
  out.i32(identity.addressSearchIndex);
}

void readIdentity(RecordReader& in, RemoteIdentity& identity, const ReadingLimits& limits) {
  // Each password is a word of a line of its own.
  std::uint64_t passwords = 0;
  for (std::string& text : identity.unexpectedPasswords) {
    readLogText(in, text, limits);
    passwords += text.size();
  }
  if (passwords > limits.logOffset) in.fail();
  identity.unexpectedCount = in.i32In(0, RemoteIdentity::kMaxUnexpected);
  // Position 0 and those past the count hold no text.
  for (int i = 0; i <= RemoteIdentity::kMaxUnexpected; ++i) {
    if ((i == 0 || i > identity.unexpectedCount) && !identity.unexpectedPasswords[i].empty()) {
      in.fail();
    }
  }
  for (std::string& text : identity.akaList) readLogText(in, text, limits);
  identity.akaEnd = in.i32In(0, RemoteIdentity::kMaxAka);
  for (int i = identity.akaEnd + 1; i <= RemoteIdentity::kMaxAka; ++i) {
    if (!identity.akaList[i].empty()) in.fail();
  }
  // The next slot may lie past the list's end (a full list drops what
  // comes); it only grows by 3 per AKA line from 1, and stops once past
  // the last position.
  identity.nextAkaSlot = in.i32In(1, RemoteIdentity::kMaxAka + 2);
  if ((identity.nextAkaSlot - 1) % 3 != 0) in.fail();
  identity.identified = in.flag();
  identity.connectWritten = in.flag();
  // The search stops once past the last word.
  identity.addressSearchIndex = in.i32In(0, LineWords::kMaxWords + 1);
}

void saveClock(RecordWriter& out, const LogClock& clock) {
  out.text(clock.firstDate);
  out.flag(clock.firstDateSeen);
  out.text(clock.currentDate);
  out.text(clock.lastDateWritten);
  out.text(clock.firstTimeStamp);
  out.flag(clock.firstTimeSeen);
  out.text(clock.lastTimeStamp);
  out.text(clock.firstTimeDate);
  out.text(clock.lastTimeDate);
  out.flag(clock.dateMoved);
}

// Dates are words 2-5 of a day line joined by 3 blanks; time stamps words.
void readClock(RecordReader& in, LogClock& clock, const ReadingLimits& limits) {
  const ReadingLimits date = andMore(limits, 3);
  readLogText(in, clock.firstDate, date);
  clock.firstDateSeen = in.flag();
  readLogText(in, clock.currentDate, date);
  readLogText(in, clock.lastDateWritten, date);
  readLogText(in, clock.firstTimeStamp, limits);
  clock.firstTimeSeen = in.flag();
  readLogText(in, clock.lastTimeStamp, limits);
  // The dates the first and the last time stamps were read under.
  readLogText(in, clock.firstTimeDate, date);
  readLogText(in, clock.lastTimeDate, date);
  clock.dateMoved = in.flag();
}

// Everything read, before any of it is put into the run's records.
struct Decoded {
  std::array<std::uint8_t, kCells> characters;
  std::array<std::uint8_t, kCells> attributes;
  int row = 1;
  int column = 1;
  std::uint8_t attribute = 7;
  std::int32_t lineCounter = 0;
  bool skipping = false;
  std::string line;
  std::array<std::string, 3> windowLines;  // older, previous, current
  LogClock logClock;
  Statistics stats;
  RemoteIdentity identity;
  std::string connectText;
  int beepFlag = 1;
  int pauseFlag = 1;
  NodeTable nodes;
};

}  // namespace

void ReadingState::save(const ReadingRecords& records, RecordWriter& out) {
  TextScreen& screen = records.screen;
  screen.flushDeferred();
  std::string cells(2 * kCells, '\0');
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const int at = (row - 1) * TextScreen::kColumns + (column - 1);
      cells[2 * at] = static_cast<char>(screen.charAt(row, column));
      cells[2 * at + 1] = static_cast<char>(screen.attrAt(row, column));
    }
  }
  out.raw(cells);
  out.i32(screen.row());
  out.i32(screen.column());
  out.u8(screen.attribute());

  out.i32(records.reader.lineCounter());
  out.flag(records.reader.skipping());
  out.text(records.reader.line().text());
  out.text(records.window.older());
  out.text(records.window.previous());
  out.text(records.window.current());

  saveClock(out, records.logClock);
  saveStatistics(out, records.stats);
  saveIdentity(out, records.identity);
  out.text(records.connectText);
  out.i32(records.options.beepFlag);
  out.i32(records.options.pauseFlag);
  out.flag(records.nodes != nullptr);
  if (records.nodes != nullptr) {
    // The table's own fields, each a text, after their number.
    std::string fields;
    RecordWriter table(fields);
    std::uint64_t count = 0;
    records.nodes->save([&](std::string_view field) {
      table.text(field);
      ++count;
    });
    out.u64(count);
    out.raw(fields);
  }
}

bool ReadingState::restore(RecordReader& in, const ReadingRecords& records,
                           const ReadingLimits& limits) {
  auto decoded = std::make_unique<Decoded>();
  Decoded& d = *decoded;
  const std::string_view cells = in.raw(2 * kCells);
  for (int at = 0; at < kCells && cells.size() == 2 * kCells; ++at) {
    d.characters[at] = static_cast<std::uint8_t>(cells[2 * at]);
    d.attributes[at] = static_cast<std::uint8_t>(cells[2 * at + 1]);
  }
  d.row = in.i32In(1, TextScreen::kRows);
  d.column = in.i32In(1, TextScreen::kColumns);
  d.attribute = in.u8();

  // A line has at least its line end, but the last one need not.
  d.lineCounter = in.i32In(
      0, static_cast<std::int32_t>(std::min<std::uint64_t>(INT32_MAX, andMore(limits, 1).logOffset)));
  d.skipping = in.flag();
  readLogText(in, d.line, limits);
  for (std::string& line : d.windowLines) {
    in.text(line, std::min<std::uint64_t>(LiveWindow::kKept, limits.logOffset));
  }
  readClock(in, d.logClock, limits);
  readStatistics(in, d.stats, d.lineCounter);
  readIdentity(in, d.identity, limits);
  // Words 4-7 of a line joined by 3 blanks.
  readLogText(in, d.connectText, andMore(limits, 3));
  d.beepFlag = in.i32In(0, 1);
  d.pauseFlag = in.i32In(0, 1);
  // A node table saved exactly when the run keeps one.
  if (in.flag() != (records.nodes != nullptr)) in.fail();
  if (records.nodes != nullptr && in.ok()) {
    std::uint64_t count = in.u64();
    // Its texts came from the log, its counts are no more than the lines
    // (each line counts once at most, over all the rows); a whole number
    // is a text of at most 20 characters, a real one of at most 24.
    const NodeTable::Limits nodeLimits{.count = d.lineCounter,
                                       .textLength = std::max<std::uint64_t>(24, limits.logOffset)};
    const bool loaded = d.nodes.load(
        [&](std::string& field) {
          if (count == 0 || !in.ok()) return false;
          --count;
          in.text(field, nodeLimits.textLength);
          return in.ok();
        },
        nodeLimits);
    if (!loaded || count != 0) in.fail();
  }
  if (!in.ok()) return false;

  TextScreen& screen = records.screen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const int at = (row - 1) * TextScreen::kColumns + (column - 1);
      screen.setCell(row, column, d.characters[at], d.attributes[at]);
    }
  }
  // The window's lines in the order they were read; the rows they paint
  // are those just put back.
  for (const std::string& line : d.windowLines) records.window.show(screen, line);
  screen.locate(d.row, d.column);
  screen.setAttribute(d.attribute);

  records.reader.resume(d.lineCounter, d.skipping);
  records.reader.line().assign(d.line);
  records.logClock = std::move(d.logClock);
  records.stats = d.stats;
  records.identity = std::move(d.identity);
  records.connectText = std::move(d.connectText);
  records.options.beepFlag = d.beepFlag;
  records.options.pauseFlag = d.pauseFlag;
  if (records.nodes != nullptr) *records.nodes = std::move(d.nodes);
  return true;
}

}  // namespace talmor
