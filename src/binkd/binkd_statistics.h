// BinkdStatistics: every running figure of a binkd log, as the screen,
// the report's closing lines and the JSON document show them. Plain
// record, owned by the run; the analysis adds to it. Grows only with the
// days of the log (one BinkdDay each).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "binkd/failure_reason.h"
#include "binkd/log_year.h"

namespace talmor {

struct BinkdDay {
  CivilDate date;
  std::int64_t sessions = 0;  // ended with "done", by the date of that line
  std::int64_t failed = 0;
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;

  template <class Visitor>
  void fields(Visitor& v) {
    v.date(date);
    v.count(sessions);
    v.count(failed);
    v.bytes(bytesSent);
    v.bytes(bytesReceived);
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
  std::int64_t unreadable = 0;    // lines without binkd's frame (empty lines aside)

  bool anyDate = false;
  CivilDate firstDate, lastDate;
  std::string firstTime, lastTime;

  // The fields in their order, for a visitor that writes or reads them
  // (see binkd_state.h).
  template <class Visitor>
  void fields(Visitor& v) {
    for (std::int64_t& value : sessionsIn) v.count(value);
    for (std::int64_t& value : sessionsOut) v.count(value);
    v.count(secure);
    v.count(unsecure);
    v.count(unfinished);
    v.count(failedCalls);
    v.bytes(bytesSent);
    v.bytes(bytesReceived);
    // The "done" lines' totals, as large as their bytes may be.
    v.bytes(filesSent);
    v.bytes(filesReceived);
    v.bytes(fileBytesSent);
    v.bytes(fileBytesReceived);
    v.figure(secondsSent);
    v.figure(secondsReceived);
    v.count(skippedFiles);
    v.count(disagreements);
    v.figure(onlineSeconds);
    for (std::int64_t& value : failures) v.count(value);
    for (std::int64_t& value : hourSessions) v.count(value);
    for (std::int64_t& value : hourBytes) v.bytes(value);
    const std::size_t dayCount = v.listSize(days.size());
    days.resize(dayCount);
    for (BinkdDay& day : days) day.fields(v);
    v.count(lines);
    v.count(unreadable);
    v.flag(anyDate);
    v.date(firstDate);
    v.date(lastDate);
    v.text(firstTime);
    v.text(lastTime);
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
