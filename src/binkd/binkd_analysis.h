// BinkdAnalysis: the sessions of a binkd log, grouped by the ID of their
// lines, counted into the statistics, reported to a session listener (the
// node table) and handed to a sink (the session report) when they end.
//
// A session runs from its start line (or a "call to" line of the ID before
// it, which makes it outgoing) to its "done" line; the "done" line's
// totals are what counts. A session whose ID starts another one, or that
// is still open when the log ends (finish()), is unfinished: counted as
// such, handed to the sink, not reported to the listener; it lasts from
// its first line to the last line of its ID before that. A "done" line
// without a start line, and a line whose figures cannot be read (past
// 2^62, past 64 bits, cut short), are lines not understood. A call that
// never connected ("connection to ... failed") is reported as a failed
// call.
//
// line() and finish() throw what the sink and the listener throw,
// std::bad_alloc, and Failure{6} for a figure past the 64-bit range.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "binkd/binkd_line.h"
#include "binkd/binkd_session.h"
#include "binkd/binkd_statistics.h"
#include "nodes/session_listener.h"

namespace talmor {

// How a session ended.
struct BinkdEnd {
  bool done = false;  // a "done" line; otherwise unfinished
  BinkdMessage message;  // the "done" line's
  CivilDate date;        // of the line that ended it
  std::string_view time;
  double seconds = 0;        // from the start line to the "done" line (or the session's last)
  FailureClass reason = FailureClass::Other;  // of a failed session
  bool disagrees = false;    // the file lines differ from the totals
};

class BinkdSessionSink {
 public:
  virtual ~BinkdSessionSink() = default;
  virtual void sessionEnded(const BinkdSession& session, const BinkdEnd& end) = 0;
  virtual void callFailed(const CivilDate& date, std::string_view time,
                          std::string_view address, std::string_view reason) = 0;
};

class BinkdAnalysis {
 public:
  // All three must outlive the analysis.
  BinkdAnalysis(BinkdStatistics& stats, SessionListener& listener, BinkdSessionSink& sink)
      : stats_(stats), listener_(listener), sink_(sink) {}

  // A line with binkd's frame, of the given year.
  void line(const BinkdLine& line, int year);
  // A line without it; empty lines are no fault.
  void unreadable(std::string_view text) {
    if (!text.empty()) ++stats_.unreadable;
  }
  // A line too long to be one of binkd's, read past without its text.
  void overlong() { ++stats_.unreadable; }
  // The log is done: the sessions still open are unfinished.
  void finish();
  BinkdSessions& sessions() { return sessions_; }

  // What the analysis keeps between lines (the open sessions, the last
  // date and time read), for the state (see binkd_state.h).
  template <class Self, class Visitor>
  static void fields(Self& a, Visitor& v) {
    v("sessions", a.sessions_, field::Any{});
    v("last_date", a.lastDate_, field::Any{});
    v("last_time", a.lastTime_, binkd_field::kText);
  }
  // Takes what `other` keeps between lines in place of its own.
  void takeOver(BinkdAnalysis& other) {
    std::swap(sessions_, other.sessions_);
    std::swap(lastDate_, other.lastDate_);
    std::swap(lastTime_, other.lastTime_);
  }

 private:
  void startSession(const BinkdLine& line, const BinkdMessage& message, const CivilDate& date);
  void endSession(BinkdSession& session, const BinkdEnd& end);
  void unfinished(BinkdSession& session, const CivilDate& date, std::string_view time);
  void seeDate(const CivilDate& date, std::string_view time);
  BinkdDay& dayOf(const CivilDate& date);
  std::string& dateText(const CivilDate& date);

  BinkdStatistics& stats_;
  SessionListener& listener_;
  BinkdSessionSink& sink_;
  BinkdSessions sessions_;
  std::string dateText_;  // the text of dateTextOf_
  CivilDate dateTextOf_;
  CivilDate lastDate_;
  std::string lastTime_;
};

}  // namespace talmor
