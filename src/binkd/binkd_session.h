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

  // The fields in their order, for a visitor that writes or reads them
  // (see binkd_state.h).
  template <class Visitor>
  void fields(Visitor& v) {
    v.choice(kind, 3);
    v.text(name);
    v.text(how);
    v.bytes(size);
    v.figure(cps);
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

  // The fields in their order; of the lists only the used part.
  template <class Visitor>
  void fields(Visitor& v) {
    v.key(idKey);
    v.text(id);
    v.flag(started);
    v.choice(direction, 3);
    v.flag(called);
    v.text(calledAddress);
    v.date(startDate);
    v.day(startDay);
    v.second(startSecond);
    v.text(startTime);
    v.text(host);
    v.text(ip);
    addressCount = v.listSize(addressCount);
    if (addresses.size() < addressCount) addresses.resize(addressCount);
    for (std::size_t i = 0; i < addressCount; ++i) v.text(addresses[i]);
    v.text(systemName);
    v.text(sysop);
    v.text(location);
    v.text(mailer);
    v.flag(secure);
    v.text(secureKind);
    fileCount = v.listSize(fileCount);
    if (files.size() < fileCount) files.resize(fileCount);
    for (std::size_t i = 0; i < fileCount; ++i) files[i].fields(v);
    v.text(lastError);
    v.bytes(fileBytesSent);
    v.bytes(fileBytesReceived);
    v.count(fileLinesSent);
    v.count(fileLinesReceived);
    v.figure(secondsSent);
    v.figure(secondsReceived);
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
  template <class Visitor>
  void fields(Visitor& v) {
    const std::size_t open = v.listSize(open_);
    if (open > kMaxOpen) {
      v.fail();
      return;
    }
    while (records_.size() < open) records_.push_back(std::make_unique<BinkdSession>());
    open_ = open;
    for (std::size_t i = 0; i < open_; ++i) records_[i]->fields(v);
  }

 private:
  // The open sessions are the first open_ records, oldest first. Each
  // record stays where it is made: closing one moves pointers only.
  std::vector<std::unique_ptr<BinkdSession>> records_;
  std::size_t open_ = 0;
};

}  // namespace talmor
