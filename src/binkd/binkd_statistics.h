// BinkdStatistics: every running figure of a binkd log, as the screen,
// the report's closing lines and the JSON document show them. Plain
// record, owned by the run; the analysis adds to it. Grows only with the
// days of the log (one BinkdDay each).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "binkd/binkd_fields.h"
#include "binkd/failure_reason.h"
#include "binkd/log_year.h"

namespace talmor {

struct BinkdDay {
  CivilDate date;
  std::int64_t sessions = 0;  // ended with "done", by the date of that line
  std::int64_t failed = 0;
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;

  template <class Self, class Visitor>
  static void fields(Self& d, Visitor& v) {
    using namespace binkd_field;
    v("date", d.date, field::Any{});
    v("sessions", d.sessions, kCount);
    v("failed", d.failed, kCount);
    v("bytes_sent", d.bytesSent, kBytes);
    v("bytes_received", d.bytesReceived, kBytes);
  }
};

struct BinkdStatistics {
  // Sessions that ended with "done": [0] OK, [1] failed.
  std::array<std::int64_t, 2> sessionsIn{};
  std::array<std::int64_t, 2> sessionsOut{};
  std::int64_t secure = 0;    // of those, with a password
  std::int64_t unsecure = 0;
  std::int64_t unfinished = 0;   // no "done": the log ended or the ID came again
  std::int64_t failedCalls = 0;  // calls that never connected
  // The totals of the "done" lines.
  std::int64_t bytesSent = 0, bytesReceived = 0;
  std::int64_t filesSent = 0, filesReceived = 0;
  // The "sent:" and "rcvd:" lines: bytes and transfer seconds, for the rates.
  std::int64_t fileBytesSent = 0, fileBytesReceived = 0;
  double secondsSent = 0, secondsReceived = 0;
  std::int64_t skippedFiles = 0;
  std::int64_t disagreements = 0;  // sessions whose file lines differ from "done"
  double onlineSeconds = 0;        // from the start line to "done"
  // Failed sessions and calls that did not connect, by class.
  std::array<std::int64_t, kFailureClasses> failures{};
  // Sessions that ended, by the hour of their start line, and their bytes.
  std::array<std::int64_t, 24> hourSessions{};
  std::array<std::int64_t, 24> hourBytes{};
  std::vector<BinkdDay> days;
  std::int64_t lines = 0;         // lines read
  // Lines not understood: without binkd's frame (empty lines aside), too
  // long to be binkd's, of an impossible date, or of figures that cannot
  // be read.
  std::int64_t unreadable = 0;

  bool anyDate = false;
  CivilDate firstDate, lastDate;
  std::string firstTime, lastTime;

  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    using namespace binkd_field;
    v("sessions_in", s.sessionsIn, kCount);
    v("sessions_out", s.sessionsOut, kCount);
    v("secure", s.secure, kCount);
    v("unsecure", s.unsecure, kCount);
    v("unfinished", s.unfinished, kCount);
    v("failed_calls", s.failedCalls, kCount);
    v("bytes_sent", s.bytesSent, kBytes);
    v("bytes_received", s.bytesReceived, kBytes);
    // The "done" lines' totals, as large as their bytes may be.
    v("files_sent", s.filesSent, kBytes);
    v("files_received", s.filesReceived, kBytes);
    v("file_bytes_sent", s.fileBytesSent, kBytes);
    v("file_bytes_received", s.fileBytesReceived, kBytes);
    v("seconds_sent", s.secondsSent, kFigure);
    v("seconds_received", s.secondsReceived, kFigure);
    v("skipped_files", s.skippedFiles, kCount);
    v("disagreements", s.disagreements, kCount);
    v("online_seconds", s.onlineSeconds, kFigure);
    v("failures", s.failures, kCount);
    v("hour_sessions", s.hourSessions, kCount);
    v("hour_bytes", s.hourBytes, kBytes);
    v("days", field::listOf(s.days), field::Any{});
    v("lines", s.lines, kCount);
    v("unreadable", s.unreadable, kCount);
    v("any_date", s.anyDate, field::Any{});
    v("first_date", s.firstDate, field::Any{});
    v("last_date", s.lastDate, field::Any{});
    v("first_time", s.firstTime, kText);
    v("last_time", s.lastTime, kText);
  }

  std::int64_t sessions() const {
    return sessionsIn[0] + sessionsIn[1] + sessionsOut[0] + sessionsOut[1];
  }
  // Bytes per second of the file lines' transfers, 0 without any.
  double rateSent() const { return secondsSent > 0 ? static_cast<double>(fileBytesSent) / secondsSent : 0; }
  double rateReceived() const {
    return secondsReceived > 0 ? static_cast<double>(fileBytesReceived) / secondsReceived : 0;
  }
};

}  // namespace talmor
