// BinkdSession: one session of binkd as its lines tell it, from the
// session-start line (or a "call to" line before it) to "done"; and
// BinkdSessions, the sessions open at a point of the log, found by the ID
// of their lines.
//
// The records are kept and reused: a session that ended gives its place,
// with the room of its texts and lists, to a later one, so that the
// reading allocates only while the number of sessions open at once, their
// files or addresses grow beyond what was seen before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "binkd/binkd_fields.h"
#include "binkd/binkd_message.h"
#include "binkd/log_year.h"

namespace talmor {

struct BinkdFile {
  enum class Kind { Sent, Received, Skipped };
  Kind kind = Kind::Sent;
  std::string name;
  std::string how;  // Skipped: how it was not moved
  std::int64_t size = 0;
  double cps = 0;

  template <class Self, class Visitor>
  static void fields(Self& f, Visitor& v) {
    using namespace binkd_field;
    v("kind", f.kind, field::Range{0, 2});
    v("name", f.name, kText);
    v("how", f.how, kText);
    v("size", f.size, kBytes);
    v("cps", f.cps, kFigure);
  }
};

struct BinkdSession {
  std::uint64_t idKey = 0;
  std::string id;
  bool started = false;  // the session-start line came (not only "call to")
  BinkdDirection direction = BinkdDirection::Unknown;
  bool called = false;  // a "call to" line of the ID came before
  std::string calledAddress;
  CivilDate startDate;
  std::int64_t startDay = 0;  // days since 1970 of the start line
  int startSecond = 0;
  std::string startTime;
  // The last line of the ID in the session (an unfinished session lasts
  // up to it).
  CivilDate lastDate;
  int lastSecond = 0;
  std::string host, ip;
  std::vector<std::string> addresses;  // the "addr:" lines, in order
  std::size_t addressCount = 0;        // the first addressCount of them
  std::string systemName, sysop, location, mailer;
  bool secure = false;
  std::string secureKind;
  std::vector<BinkdFile> files;  // the first fileCount of them
  std::size_t fileCount = 0;
  std::string lastError;
  std::int64_t fileBytesSent = 0, fileBytesReceived = 0;
  std::int64_t fileLinesSent = 0, fileLinesReceived = 0;
  double secondsSent = 0, secondsReceived = 0;

  // Of the lists only the used part.
  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    using namespace binkd_field;
    v("id_key", s.idKey, field::Any{});
    v("id", s.id, kText);
    v("started", s.started, field::Any{});
    v("direction", s.direction, field::Range{0, 2});
    v("called", s.called, field::Any{});
    v("called_address", s.calledAddress, kText);
    v("start_date", s.startDate, field::Any{});
    v("start_day", s.startDay, kDay);
    v("start_second", s.startSecond, kSecondOfDay);
    v("start_time", s.startTime, kText);
    v("last_date", s.lastDate, field::Any{});
    v("last_second", s.lastSecond, kSecondOfDay);
    v("host", s.host, kText);
    v("ip", s.ip, kText);
    v("addresses", field::firstOf(s.addresses, s.addressCount), kText);
    v("system_name", s.systemName, kText);
    v("sysop", s.sysop, kText);
    v("location", s.location, kText);
    v("mailer", s.mailer, kText);
    v("secure", s.secure, field::Any{});
    v("secure_kind", s.secureKind, kText);
    v("files", field::firstOf(s.files, s.fileCount), field::Any{});
    v("last_error", s.lastError, kText);
    v("file_bytes_sent", s.fileBytesSent, kBytes);
    v("file_bytes_received", s.fileBytesReceived, kBytes);
    v("file_lines_sent", s.fileLinesSent, kCount);
    v("file_lines_received", s.fileLinesReceived, kCount);
    v("seconds_sent", s.secondsSent, kFigure);
    v("seconds_received", s.secondsReceived, kFigure);
  }

  // Empties the record for a new session of `idKey`, keeping its room.
  void reset(std::uint64_t key, std::string_view idText);
  void addAddress(std::string_view address);
  BinkdFile& addFile();
  // The address the session is known by: the first "addr:" line's, or
  // the one called; empty for none.
  std::string_view firstAddress() const;
};

class BinkdSessions {
 public:
  // At most this many sessions are open at once; a further one closes the
  // oldest (handed to the caller as unfinished first, see open()).
  static constexpr std::size_t kMaxOpen = 512;

  // The open session of the ID, or nullptr.
  BinkdSession* find(std::uint64_t idKey) {
    for (std::size_t i = 0; i < open_; ++i) {
      if (records_[i]->idKey == idKey) return records_[i].get();
    }
    return nullptr;
  }
  // A new record for the ID; the table must have room (full() false) and
  // no open session of the ID. Throws std::bad_alloc.
  BinkdSession& open(std::uint64_t idKey, std::string_view idText);
  bool full() const { return open_ == kMaxOpen; }
  // The session that has been open longest (only when any is open).
  BinkdSession& oldest();
  // Gives the record's place back.
  void close(BinkdSession& session);
  std::size_t openCount() const { return open_; }
  BinkdSession& at(std::size_t index) { return *records_[index]; }

  // The open sessions, oldest first (at most kMaxOpen).
  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("open", field::firstOf(s.records_, s.open_, kMaxOpen), field::Any{});
  }

 private:
  // The open sessions are the first open_ records, oldest first. Each
  // record stays where it is made: closing one moves pointers only.
  std::vector<std::unique_ptr<BinkdSession>> records_;
  std::size_t open_ = 0;
};

}  // namespace talmor
