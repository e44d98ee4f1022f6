// NodeTable: who called and how much. One row per remote main address seen
// in an identification line (the first "+" line of a mail session), and one
// row for the sessions that never named an address.
//
// The table is a SessionListener: a reading of a log tells it what each
// session was, as it happens (the call analyses of FD.LOG: beginSession
// when a session is counted (pollsIn or pollsOut), identify at the
// identification line, countFile for every "Sent" and "Rcvd" line the
// statistics account, addOnline and addCost where the statistics add the
// call's on-line time and cost, endSession when the session ends). The
// figures of a session are gathered first and added to its row when it
// ends, so files logged before the identification line still go to the
// node that the session names. A session still open when the log ends is
// added by closeOpenSession, neither completed nor failed. Whatever reads
// the rows does not know which log they came from.
//
// Memory grows with the number of distinct addresses only: a session reuses
// the table's working texts; a row is allocated when an address is first
// seen. Sessions that ended are added to their rows a few dozen at a time,
// their rows fetched into the cache together first (a row is mostly not in
// the cache when its session ends); whatever asks for the rows sees every
// session that ended. Nothing here throws but std::bad_alloc, and
// Failure{6} (overflow) for a byte figure past the 64-bit range.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "figures/call_side.h"
#include "nodes/session_listener.h"
#include "platform/field_list.h"
#include "platform/record_coding.h"

namespace talmor {

// The figures of one row.
struct NodeRow {
  std::string systemName;  // last seen; empty for the unknown row
  std::int64_t sessionsIn = 0;
  std::int64_t sessionsOut = 0;
  std::int64_t failed = 0;  // sessions lost or cut short after they began
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;
  std::int64_t filesSent = 0;  // completely transferred files
  std::int64_t filesReceived = 0;
  std::int64_t incompleteSent = 0;  // "(incomplete)" files
  std::int64_t incompleteReceived = 0;
  double onlineSeconds = 0;  // of completed sessions, as the statistics add them
  double cost = 0;           // hundredths, as the statistics add them
  std::uint32_t lastDate = 0;  // index into NodeTable::dates()
  std::array<char, 8> lastTime = {};  // time stamp of the last session's
                                      // first line (its first 8 characters)
  std::uint8_t lastTimeLength = 0;

  std::string_view lastTimeText() const { return {lastTime.data(), lastTimeLength}; }

  // The fields in the order they are kept between runs, named as the JSON
  // document names them, each with its kind (field_list.h). What the rows
  // must hold together (counts 0 or more and within the lines summed,
  // failures no more than sessions, byte figures summed in the 64-bit
  // range, the date one of the table's) the table checks as it loads them.
  template <class Self, class Visitor>
  static void fields(Self& r, Visitor& v) {
    v("system", r.systemName, field::Text{});
    v("sessions_in", r.sessionsIn, field::Count{});
    v("sessions_out", r.sessionsOut, field::Count{});
    v("failed_sessions", r.failed, field::Count{});
    v("bytes_sent", r.bytesSent, field::Any{});
    v("bytes_received", r.bytesReceived, field::Any{});
    v("files_sent", r.filesSent, field::Count{});
    v("files_received", r.filesReceived, field::Count{});
    v("incomplete_sent", r.incompleteSent, field::Count{});
    v("incomplete_received", r.incompleteReceived, field::Count{});
    v("online_seconds", r.onlineSeconds, field::Finite{});
    v("cost_hundredths", r.cost, field::Finite{});
    v("last_date", r.lastDate, field::Any{});
    v("last_time_length", r.lastTimeLength, field::Range{0, 8});
    v("last_time", r.lastTime, field::Any{});
  }
  // Both directions; past the 64-bit range it stays at that end of it.
  std::int64_t bytesMoved() const {
    std::int64_t moved;
    if (!__builtin_add_overflow(bytesSent, bytesReceived, &moved)) return moved;
    return bytesSent < 0 ? INT64_MIN : INT64_MAX;
  }
};

// A row as listed: its address ("(unknown)" for the unknown row) and figures.
struct NodeListing {
  std::string_view address;
  const NodeRow* row;
  std::int64_t moved;  // row->bytesMoved(), kept here for sorting
};

// What a table read back may hold besides (binkd's): files of each kind
// summed up to `files` where a line counts many (the totals of "done"
// lines; below 0: the count limit), and failures without a session (calls
// that never connected, each a line of its own).
struct NodeTableAllowances {
  std::int64_t files = -1;
  bool failedCalls = false;
};

class NodeTable final : public SessionListener {
 public:
  static constexpr std::string_view kUnknownAddress = "(unknown)";

  NodeTable();

  // The session calls (see SessionListener). An identification whose
  // address is empty leaves the session in the unknown row; trailing commas
  // are not part of an address. countFailedCall counts one more failed for
  // the address's row and no session (its last session stays as it was).
  // Each throws std::bad_alloc; the byte counts Failure{6} past the 64-bit
  // range.
  void beginSession(CallSide side, std::string_view date, std::string_view time) override;
  void identify(std::string_view address, std::string_view systemName) override;
  void identifyKeepingName(std::string_view address, std::string_view systemName) override;
  void countFile(Direction direction, bool complete, std::int64_t bytes) override;
  void countFiles(Direction direction, std::int64_t files, std::int64_t bytes) override;
  void addOnline(double seconds) override;
  void addCost(double hundredths) override;
  void endSession(bool failed) override;
  void closeOpenSession() override;
  void countFailedCall(std::string_view address) override;
  // Whether a session is open (begun and not ended).
  bool sessionOpen() const { return open_; }

  // The rows sorted by bytes moved (both directions, most first), then by
  // address in byte order; the unknown row, when any session went there,
  // sorts like any other.
  std::vector<NodeListing> sorted() const;
  // The sum over every row (its name empty, its date and time of no use).
  NodeRow totals() const;
  // The dates that rows refer to (NodeRow::lastDate).
  const std::vector<std::string>& dates() const { return dates_; }
  std::size_t size() const {
    settle();
    return rows_.entries.size() + (rows_.unknownUsed ? 1 : 0);
  }
  // The rows that have an address (all but the unknown row).
  std::size_t addressRows() const {
    settle();
    return rows_.entries.size();
  }

  // What a loaded table may hold at most: `count` rows, dates, and
  // sessions, failures and files of each kind over all the rows together (a
  // session or file is one line at least); addresses and names of
  // `textLength` bytes, dates of 3 more (words joined by 3 blanks).
  using Limits = FieldLimits;

  // The table for keeping it between runs, at a point where no session is
  // open (what an open session gathered is not kept): the number of dates
  // and each date (texts), the number of rows with an address and each
  // row's address (a text) and fields (NodeRow::fields), a flag for the
  // unknown row and its fields. load() reads what save() wrote; it returns
  // false (and leaves the table empty, `in` failed) when the values do not
  // make a table or one within `limits`: each value read checked against
  // its field's kind, and the rows together (every count 0 or more and
  // summed within the limits, failures no more than sessions, byte figures
  // summed over the rows in the 64-bit range, on-line times and costs
  // finite summed, each row's date one of the dates).
  // Neither throws but std::bad_alloc.
  using Allowances = NodeTableAllowances;
  void save(RecordWriter& out) const;
  bool load(RecordReader& in, const Limits& limits = Limits(),
            const Allowances& allowances = Allowances());

 private:
  struct Entry {
    std::string address;
    std::uint64_t hash;
    NodeRow row;
  };

  // The session being gathered.
  struct Session {
    CallSide side = CallSide::Incoming;
    std::string address;  // empty: not identified by an address
    std::uint64_t hash = 0;  // of the address
    std::string systemName;
    std::uint32_t date = 0;
    char time[8] = {};
    std::uint8_t timeLength = 0;
    std::int64_t bytesSent = 0;
    std::int64_t bytesReceived = 0;
    std::int64_t filesSent = 0;
    std::int64_t filesReceived = 0;
    std::int64_t incompleteSent = 0;
    std::int64_t incompleteReceived = 0;
    double onlineSeconds = 0;
    double cost = 0;
    bool failed = false;
    bool callOnly = false;  // a call that never connected: no session
    bool keepName = false;  // an empty name leaves the row's
  };

  // The rows: those with an address in the order they came (a deque: a row
  // stays where it is), an open-addressing index over them (entry number +
  // 1 in a power-of-two number of slots, at most half of them used), and
  // the unknown row.
  struct Rows {
    // The row of an address with that hash, made when it is new. Throws
    // std::bad_alloc.
    NodeRow& rowOf(std::string_view address, std::uint64_t hash);
    // Whether the address has a row.
    bool contains(std::string_view address) const;
    // Puts entry `index` into the slots (which have room).
    void place(std::uint32_t index);
    // Asks the cache for the first row the index names for the hash.
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchRow(std::uint64_t hash) const;

    std::deque<Entry> entries;
    std::vector<std::uint32_t> slots;
    NodeRow unknown;
    bool unknownUsed = false;
  };

  static constexpr std::size_t kBatch = 64;

  // Session ended: into the batch of ended sessions, added when it is full.
  void post(bool failed);
  // Adds the ended sessions to their rows. Changes nothing that can be seen
  // from outside, so the accessors call it.
  void settle() const;
  static void addSession(NodeRow& row, const Session& session);
  // Opens the session (none is open) with date index `date`.
  void startSession(CallSide side, std::uint32_t date, std::string_view time);
  // Whether the rows and dates lie within `limits` (see load()).
  bool withinLimits(const Limits& limits, const Allowances& allowances) const;
  std::uint32_t dateIndex(std::string_view date);

  mutable Rows rows_;
  // Sessions that ended and are not in their rows yet: the first
  // endedCount_ of ended_; the open session is the one after them. Each
  // keeps the room of its texts for the next session in its place.
  mutable std::vector<Session> ended_;
  mutable std::size_t endedCount_ = 0;
  std::vector<std::string> dates_;
  bool open_ = false;

  Session& current() { return ended_[endedCount_]; }
};

}  // namespace talmor
