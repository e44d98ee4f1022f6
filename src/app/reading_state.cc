#include "app/reading_state.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "analysis/log_clock.h"
#include "analysis/node_table.h"
#include "analysis/remote_identity.h"
#include "analysis/statistics.h"
#include "app/options.h"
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

template <typename T, std::size_t N>
void readFloats(RecordReader& in, std::array<T, N>& values) {
  for (T& value : values) value = readFigure(in);
}

template <std::size_t N>
void readWholes(RecordReader& in, std::array<std::int64_t, N>& values) {
  for (std::int64_t& value : values) value = in.i64();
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

void readStatistics(RecordReader& in, Statistics& s) {
  s.pollClass = in.i32In(1, Statistics::kPollClasses);
  s.callerClass = in.i32In(0, Statistics::kCallerClasses);
  readFloats(in, s.pollsOut);
  readFloats(in, s.pollsIn);
  readWholes(in, s.bytesReceived);
  readWholes(in, s.bytesSent);
  readFloats(in, s.secondsReceived);
  readFloats(in, s.secondsSent);
  readFloats(in, s.rateSent);
  readFloats(in, s.rateReceived);
  readFloats(in, s.callers);
  for (float* value :
       {&s.successfulConnects, &s.rejects, &s.failedCalls, &s.pollerErrors,
        &s.pollerHandshakeFailures, &s.pollingErrors, &s.passwordErrors, &s.rxFileErrors,
        &s.txFileErrors, &s.otherErrors, &s.txBundles, &s.txPackets, &s.txTics,
        &s.txOtherFiles, &s.rxBundles, &s.rxPackets, &s.rxTics, &s.rxOtherFiles,
        &s.pollerOnlineMajor, &s.pollerOnlineMinor, &s.pollingOnlineMajor,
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

void readIdentity(RecordReader& in, RemoteIdentity& identity) {
  for (std::string& text : identity.unexpectedPasswords) in.text(text);
  identity.unexpectedCount = in.i32In(0, RemoteIdentity::kMaxUnexpected);
  for (std::string& text : identity.akaList) in.text(text);
  identity.akaEnd = in.i32In(0, RemoteIdentity::kMaxAka);
  // The next slot may lie past the list's end (a full list drops what
  // comes); it only grows by 3 per AKA line from 1, and stops once past
  // the last position.
  identity.nextAkaSlot = in.i32In(1, RemoteIdentity::kMaxAka + 2);
  identity.identified = in.flag();
  identity.connectWritten = in.flag();
  identity.addressSearchIndex = in.i32In(0, INT32_MAX);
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

void readClock(RecordReader& in, LogClock& clock) {
  in.text(clock.firstDate);
  clock.firstDateSeen = in.flag();
  in.text(clock.currentDate);
  in.text(clock.lastDateWritten);
  in.text(clock.firstTimeStamp);
  clock.firstTimeSeen = in.flag();
  in.text(clock.lastTimeStamp);
  in.text(clock.firstTimeDate);
  in.text(clock.lastTimeDate);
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

bool ReadingState::restore(RecordReader& in, const ReadingRecords& records) {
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

  d.lineCounter = in.i32In(0, INT32_MAX);
  d.skipping = in.flag();
  in.text(d.line);
  for (std::string& line : d.windowLines) {
    in.text(line);
    if (line.size() > LiveWindow::kKept) in.fail();
  }
  readClock(in, d.logClock);
  readStatistics(in, d.stats);
  readIdentity(in, d.identity);
  in.text(d.connectText);
  d.beepFlag = in.i32In(0, 1);
  d.pauseFlag = in.i32In(0, 1);
  // A node table saved exactly when the run keeps one.
  if (in.flag() != (records.nodes != nullptr)) in.fail();
  if (records.nodes != nullptr && in.ok()) {
    std::uint64_t count = in.u64();
    const bool loaded = d.nodes.load([&](std::string& field) {
      if (count == 0 || !in.ok()) return false;
      --count;
      in.text(field);
      return in.ok();
    });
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
