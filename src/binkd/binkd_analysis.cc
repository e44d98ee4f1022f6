/*
 * Turns parsed binkd log lines into counted and reported sessions. line() notes the date, reads
 * the message and switches on its kind, while the session open under the line's ID gathers names,
 * files and the last error. A "done" line sends the session through endSession(), which updates
 * the statistics, then tells the listener, then the sink; a session cut off goes through
 * unfinished() instead. Both read the session, so they must run before it is closed. finish() has
 * to follow the last line, or sessions still open go unreported.
 */
#include "binkd/binkd_analysis.h"

#include <cstdio>

#include "failure/run_end.h"

namespace talmor {
namespace {

void add(std::int64_t& total, std::int64_t value) {
  if (__builtin_add_overflow(total, value, &total)) throw Failure{kCodeOverflow};
}

// Sizes past this are no sizes binkd writes: such a line is not
// understood.
constexpr std::uint64_t kLargest = std::uint64_t{1} << 62;

// The bound is strict, so 2^62 itself is refused. Below it whole() loses nothing, and the sum of
// two such figures still fits in 64 signed bits.
bool sane(const BinkdMessage& m) {
  return m.size < kLargest && m.bytesSent < kLargest && m.bytesReceived < kLargest &&
         m.filesSent < kLargest && m.filesReceived < kLargest;
}

std::int64_t whole(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Counts days without a break, so differences hold across months and years: 1 Jan 2027 minus 31
// Dec 2026 is 1.
std::int64_t dayNumber(const CivilDate& date) {
  return daysFromCivil(date.year, date.month, date.day);
}

}  // namespace

// The reference is to the one cached text, which a call with another date overwrites. The test for
// an empty text makes the first call build it whatever dateTextOf_ starts as.
std::string& BinkdAnalysis::dateText(const CivilDate& date) {
  // Sessions of one day follow each other: the text is made once a day.
  if (date.year == dateTextOf_.year && date.month == dateTextOf_.month &&
      date.day == dateTextOf_.day && !dateText_.empty()) {
    return dateText_;
  }
  dateTextOf_ = date;
  char buffer[32];
  // Gives texts such as "Thu 31 Dec 2026". The month name goes in by data(), so it has to end in a
  // NUL.
  const int length = std::snprintf(buffer, sizeof buffer, "%s %02d %s %04d",
                                   weekdayName(weekdayOf(date.year, date.month, date.day)),
                                   date.day, BinkdLine::monthName(date.month).data(), date.year);
  dateText_.assign(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
  return dateText_;
}

// Runs before the message is read, so a line later counted as unreadable still moves the range of
// dates.
void BinkdAnalysis::seeDate(const CivilDate& date, std::string_view time) {
  if (!stats_.anyDate) {
    stats_.anyDate = true;
    stats_.firstDate = date;
    stats_.firstTime.assign(time);
  }
  stats_.lastDate = date;
  stats_.lastTime.assign(time);
  // Kept apart from the statistics because finish() has no line of its own and takes its end date
  // and time from here.
  lastDate_ = date;
  lastTime_.assign(time);
}

// Searches from the newest day, where a session that just ended is usually found at once. Use the
// reference before the next call, which may append a day.
BinkdDay& BinkdAnalysis::dayOf(const CivilDate& date) {
  for (auto it = stats_.days.rbegin(); it != stats_.days.rend(); ++it) {
    if (it->date.year == date.year && it->date.month == date.month && it->date.day == date.day) {
      return *it;
    }
  }
  stats_.days.push_back(BinkdDay{.date = date});
  return stats_.days.back();
}

void BinkdAnalysis::line(const BinkdLine& line, int year) {
  const CivilDate date{year, line.month, line.day};
  seeDate(date, line.time);
  const BinkdMessage m = BinkdMessage::read(line.level, line.text);
  using Kind = BinkdMessage::Kind;
  // Returns before the session is looked up, so such a line neither changes a session nor prolongs
  // it.
  if (m.kind == Kind::Unreadable || !sane(m)) {
    add(stats_.unreadable, 1);
    return;
  }
  BinkdSession* s = sessions_.find(line.idKey);
  // A full table gives up its oldest session, ended as of this line. Callers close an open session
  // of the same ID first, which frees its place and spares the others.
  auto openNew = [&]() -> BinkdSession& {
    if (sessions_.full()) {
      BinkdSession& oldest = sessions_.oldest();
      unfinished(oldest, date, line.time);
      sessions_.close(oldest);
    }
    BinkdSession& fresh = sessions_.open(line.idKey, line.id);
    fresh.startDate = date;
    fresh.startDay = dayNumber(date);
    fresh.startSecond = line.secondOfDay;
    fresh.startTime.assign(line.time);
    return fresh;
  };
  switch (m.kind) {
    case Kind::CallTo: {
      // An earlier call that never started a session is dropped here without being counted, as
      // unfinished() passes over it.
      if (s != nullptr) {
        unfinished(*s, date, line.time);
        sessions_.close(*s);
      }
      BinkdSession& fresh = openNew();
      fresh.called = true;
      fresh.calledAddress.assign(m.address);
      s = &fresh;
      break;
    }
    case Kind::ConnectFailed:
      add(stats_.failedCalls, 1);
      add(stats_.failures[static_cast<int>(FailureClass::NotConnected)], 1);
      listener_.countFailedCall(m.address);
      sink_.callFailed(date, line.time, m.address, m.reason);
      // A session that already started survives the failed call; one opened by "call to" alone has
      // nothing left to wait for.
      if (s != nullptr && !s->started) {
        sessions_.close(*s);
        s = nullptr;
      }
      break;
    case Kind::SessionStart: {
      // A session opened by "call to" is kept, so that its called mark can still decide the
      // direction below.
      if (s != nullptr && s->started) {
        unfinished(*s, date, line.time);
        sessions_.close(*s);
        s = nullptr;
      }
      if (s == nullptr) s = &openNew();
      s->started = true;
      s->direction = m.direction != BinkdDirection::Unknown
                         ? m.direction
                         : (s->called ? BinkdDirection::Outgoing : BinkdDirection::Incoming);
      // Replaces the time of the "call to" line, so the wait for the connection is not part of the
      // session's length.
      s->startDate = date;
      s->startDay = dayNumber(date);
      s->startSecond = line.secondOfDay;
      s->startTime.assign(line.time);
      s->host.assign(m.host);
      s->ip.assign(m.ip);
      break;
    }
    case Kind::Address:
      if (s != nullptr) s->addAddress(m.address);
      break;
    case Kind::SystemName:
      if (s != nullptr) s->systemName.assign(m.value);
      break;
    case Kind::Sysop:
      if (s != nullptr) s->sysop.assign(m.value);
      break;
    case Kind::Location:
      if (s != nullptr) s->location.assign(m.value);
      break;
    case Kind::Mailer:
      if (s != nullptr) s->mailer.assign(m.value);
      break;
    case Kind::Secure:
      if (s != nullptr) {
        s->secure = true;
        s->secureKind.assign(m.value);
      }
      break;
    case Kind::Sent:
    case Kind::Received: {
      const bool sent = m.kind == Kind::Sent;
      // Without a speed the file adds no time, which also avoids dividing by zero; 100 bytes at
      // 100 CPS add 1 second.
      const double seconds = m.cps > 0 ? static_cast<double>(m.size) / m.cps : 0;
      // Counted before the test for a session, so file lines whose ID has none open still reach
      // the log's totals.
      add(sent ? stats_.fileBytesSent : stats_.fileBytesReceived, whole(m.size));
      (sent ? stats_.secondsSent : stats_.secondsReceived) += seconds;
      if (s != nullptr) {
        BinkdFile& file = s->addFile();
        file.kind = sent ? BinkdFile::Kind::Sent : BinkdFile::Kind::Received;
        file.name.assign(m.name);
        file.how.clear();
        file.size = whole(m.size);
        file.cps = m.cps;
        add(sent ? s->fileBytesSent : s->fileBytesReceived, whole(m.size));
        add(sent ? s->fileLinesSent : s->fileLinesReceived, 1);
      }
      break;
    }
    case Kind::Skipped:
      // Skipped files stay out of the session's file line counts, so they cause no disagreement
      // with the "done" line.
      add(stats_.skippedFiles, 1);
      if (s != nullptr) {
        BinkdFile& file = s->addFile();
        file.kind = BinkdFile::Kind::Skipped;
        file.name.assign(m.name);
        file.how.assign(m.value);
        file.size = 0;
        file.cps = 0;
      }
      break;
    case Kind::Done: {
      if (s == nullptr || !s->started) {
        // A "done" line of no session that started (the start line lost,
        // a line made up): no session to count, a line not understood. A
        // call of the ID that never got a session is over.
        add(stats_.unreadable, 1);
        if (s != nullptr) sessions_.close(*s);
        s = nullptr;
        break;
      }
      BinkdEnd end;
      end.done = true;
      end.message = m;
      end.date = date;
      // A view into the line, not a copy: the sink must copy it to keep it.
      end.time = line.time;
      // The day difference carries a session over midnight: from 23:59:58 to 00:00:03 is 86400 + 3
      // - 86398 = 5 seconds. A clock set back gives a negative figure, taken as 0 below.
      const std::int64_t seconds =
          (dayNumber(date) - s->startDay) * 86400 + line.secondOfDay - s->startSecond;
      end.seconds = seconds > 0 ? static_cast<double>(seconds) : 0;
      end.disagrees = s->fileLinesSent != whole(m.filesSent) ||
                      s->fileLinesReceived != whole(m.filesReceived) ||
                      s->fileBytesSent != whole(m.bytesSent) ||
                      s->fileBytesReceived != whole(m.bytesReceived);
      endSession(*s, end);
      sessions_.close(*s);
      s = nullptr;
      break;
    }
    case Kind::Error:
      // Each error replaces the one before, so the last one decides the failure class in
      // endSession().
      if (s != nullptr) s->lastError.assign(m.reason);
      break;
    case Kind::Begin:
    case Kind::Other:
    case Kind::Unreadable:
      break;
  }
  // The line is the session's last so far.
  if (s != nullptr) {
    // Sessions closed above have left s null and are not touched here. unfinished() measures a
    // session's length up to these values.
    s->lastDate = date;
    s->lastSecond = line.secondOfDay;
  }
}

void BinkdAnalysis::endSession(BinkdSession& session, const BinkdEnd& endIn) {
  BinkdEnd end = endIn;
  const BinkdMessage& m = end.message;
  // The "done" line's direction wins over the one set at the start, and is written back so that
  // the sink sees the same one as the counts.
  BinkdDirection direction = m.direction;
  if (direction == BinkdDirection::Unknown) direction = session.direction;
  if (direction == BinkdDirection::Unknown) direction = BinkdDirection::Incoming;
  session.direction = direction;
  const bool incoming = direction == BinkdDirection::Incoming;
  add((incoming ? stats_.sessionsIn : stats_.sessionsOut)[m.ok ? 0 : 1], 1);
  add(session.secure ? stats_.secure : stats_.unsecure, 1);
  add(stats_.bytesSent, whole(m.bytesSent));
  add(stats_.bytesReceived, whole(m.bytesReceived));
  add(stats_.filesSent, whole(m.filesSent));
  add(stats_.filesReceived, whole(m.filesReceived));
  stats_.onlineSeconds += end.seconds;
  if (!m.ok) {
    end.reason = session.lastError.empty() ? FailureClass::Other
                                           : failureClassOf(session.lastError);
    add(stats_.failures[static_cast<int>(end.reason)], 1);
  }
  if (end.disagrees) add(stats_.disagreements, 1);
  std::int64_t moved = 0;
  add(moved, whole(m.bytesSent));
  add(moved, whole(m.bytesReceived));
  // Hours go by the start and days by the end: a session from 23:59 to 00:01 counts under hour 23
  // and under the new day.
  const int hour = session.startSecond / 3600;
  add(stats_.hourSessions[hour], 1);
  add(stats_.hourBytes[hour], moved);
  BinkdDay& day = dayOf(end.date);
  add(day.sessions, 1);
  if (!m.ok) add(day.failed, 1);
  add(day.bytesSent, whole(m.bytesSent));
  add(day.bytesReceived, whole(m.bytesReceived));

  // The calls up to endSession() describe one session and belong together in this order. The
  // address comes from the "done" line, the name from the session's own lines.
  listener_.beginSession(incoming ? CallSide::Incoming : CallSide::Outgoing,
                         dateText(session.startDate), session.startTime);
  listener_.identifyKeepingName(m.address, session.systemName);
  listener_.countFiles(Direction::Sent, whole(m.filesSent), whole(m.bytesSent));
  listener_.countFiles(Direction::Received, whole(m.filesReceived), whole(m.bytesReceived));
  listener_.addOnline(end.seconds);
  listener_.endSession(!m.ok);
  sink_.sessionEnded(session, end);
}

void BinkdAnalysis::unfinished(BinkdSession& session, const CivilDate& date,
                               std::string_view time) {
  // A call that never connected is no session, so nothing is counted or told. Closing is left to
  // the caller in either case.
  if (!session.started) return;
  add(stats_.unfinished, 1);
  BinkdEnd end;
  end.date = date;
  end.time = time;
  // From its first line to its own last one, not to the line that ended
  // it (a later session of the ID, the log's end).
  const std::int64_t seconds = (dayNumber(session.lastDate) - session.startDay) * 86400 +
                               session.lastSecond - session.startSecond;
  end.seconds = seconds > 0 ? static_cast<double>(seconds) : 0;
  end.message.direction = session.direction;
  sink_.sessionEnded(session, end);
}

// Each pass closes one session, so the loop ends, and the sink hears of the oldest first.
void BinkdAnalysis::finish() {
  while (sessions_.openCount() > 0) {
    BinkdSession& oldest = sessions_.oldest();
    unfinished(oldest, lastDate_, lastTime_);
    sessions_.close(oldest);
  }
}

}  // namespace talmor
