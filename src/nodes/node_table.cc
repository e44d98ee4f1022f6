/*
 * Gathers the figures of each session in a small buffer and adds them, a batch at a time, to one
 * row per node address, with a separate row for sessions that never got an address. A session is
 * opened, fed by the identify, count and add calls, then posted as ended; a full batch is settled
 * into the rows. Whatever reads the table as a whole settles first, so ended sessions show in the
 * result while one still open stays out of it. Rows are found through a hash index over the
 * entries, and a saved table is checked against limits before it is accepted.
 */
#include "nodes/node_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "figures/byte_total.h"
#include "platform/record_fields.h"

namespace talmor {
namespace {

// Adds the summable figures only: the total keeps its own name, last date and last time, since
// those belong to a single node.
void addInto(NodeRow& total, const NodeRow& row) {
  total.sessionsIn += row.sessionsIn;
  total.sessionsOut += row.sessionsOut;
  total.failed += row.failed;
  total.bytesSent = addBytes(total.bytesSent, row.bytesSent);
  total.bytesReceived = addBytes(total.bytesReceived, row.bytesReceived);
  total.filesSent += row.filesSent;
  total.filesReceived += row.filesReceived;
  total.incompleteSent += row.incompleteSent;
  total.incompleteReceived += row.incompleteReceived;
  total.onlineSeconds += row.onlineSeconds;
  total.cost += row.cost;
}

// A hash of an address, eight bytes at a time (addresses are short).
std::uint64_t hashOf(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  // The length goes into the seed because the tail below is padded with zero bytes; without it,
  // texts that differ only in trailing zero bytes would hash alike.
  std::uint64_t hash = text.size() * kMultiplier;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + at, 8);
    hash = (hash ^ chunk) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (at < text.size()) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, text.data() + at, text.size() - at);
    hash = (hash ^ chunk) * kMultiplier;
  }
  // A multiplication carries bits upwards only, while the index takes its slot from the low bits,
  // so the high half is folded down before and after the last one.
  hash ^= hash >> 32;
  hash *= kMultiplier;
  return hash ^ (hash >> 29);
}

// A date is words of a line joined by 3 blanks.
std::uint64_t dateLength(const FieldLimits& limits) {
  // Stops at the largest value instead of wrapping round, which would turn a huge limit into a
  // length of 0 to 2.
  return limits.textLength > UINT64_MAX - 3 ? UINT64_MAX : limits.textLength + 3;
}

}  // namespace

// Index 0 is the empty date, which a row has until a session gives it one. It also means
// dateIndex() has a last date to compare with.
NodeTable::NodeTable() { dates_.emplace_back(); }

// Compares with the last date only, so a date that comes back after another is stored again: A, A,
// B, A on a new table give the indexes 1, 1, 2, 3.
std::uint32_t NodeTable::dateIndex(std::string_view date) {
  // Dates come in the order of the log: the last one is nearly always it.
  if (dates_.back() != date) dates_.emplace_back(date);
  return static_cast<std::uint32_t>(dates_.size() - 1);
}

void NodeTable::beginSession(CallSide side, std::string_view date,
                             std::string_view time) {
  // A session whose end was never reported is counted as one that did not fail.
  if (open_) post(false);
  startSession(side, dateIndex(date), time);
}

void NodeTable::startSession(CallSide side, std::uint32_t date, std::string_view time) {
  // The ended sessions and the open one, with room kept for their texts.
  if (ended_.empty()) ended_.resize(kBatch + 1);
  open_ = true;
  // The slot still holds an earlier session's values, so each field that settling reads has to be
  // set again here. The texts are cleared rather than replaced, and the hash may stay stale
  // because it is read only when there is an address.
  Session& s = current();
  s.side = side;
  s.address.clear();
  s.systemName.clear();
  s.date = date;
  // A longer time is cut to the array. Bytes past timeLength are left over from before and mean
  // nothing.
  s.timeLength = static_cast<std::uint8_t>(std::min<std::size_t>(time.size(), sizeof s.time));
  if (s.timeLength > 0) std::memcpy(s.time, time.data(), s.timeLength);
  s.bytesSent = s.bytesReceived = 0;
  s.filesSent = s.filesReceived = 0;
  s.incompleteSent = s.incompleteReceived = 0;
  s.onlineSeconds = 0;
  s.cost = 0;
  s.callOnly = false;
  s.keepName = false;
}

// Sends the call through the batch as a session of its own, so that it is added in order with the
// others. Marked callOnly, it adds one failure to its row and leaves the session counts, name,
// last date and last time alone.
void NodeTable::countFailedCall(std::string_view address) {
  if (open_) post(false);
  startSession(CallSide::Outgoing, 0, {});
  identify(address, {});
  current().callOnly = true;
  current().keepName = true;
  post(true);
}

// Replaces any earlier address and name of the open session. Trailing commas are dropped before
// hashing, so "2:253/608," and "2:253/608" share a row; an address of nothing but commas becomes
// empty and goes to the unknown row.
void NodeTable::identify(std::string_view address, std::string_view systemName) {
  if (!open_) return;
  while (!address.empty() && address.back() == ',') address.remove_suffix(1);
  Session& s = current();
  s.address.assign(address);
  s.systemName.assign(systemName);
  s.hash = hashOf(address);
}

void NodeTable::countFile(Direction direction, bool complete, std::int64_t bytes) {
  if (!open_) return;
  Session& s = current();
  if (direction == Direction::Sent) {
    // The bytes of an incomplete file count as well; only the file itself goes to a different
    // counter.
    s.bytesSent = addBytes(s.bytesSent, bytes);
    (complete ? s.filesSent : s.incompleteSent) += 1;
  } else {
    s.bytesReceived = addBytes(s.bytesReceived, bytes);
    (complete ? s.filesReceived : s.incompleteReceived) += 1;
  }
}

void NodeTable::identifyKeepingName(std::string_view address, std::string_view systemName) {
  identify(address, systemName);
  // An empty name here means that none is known, so the row keeps the one it has. After a plain
  // identify() an empty name would overwrite it.
  if (open_) current().keepName = systemName.empty();
}

void NodeTable::countFiles(Direction direction, std::int64_t files, std::int64_t bytes) {
  if (!open_) return;
  Session& s = current();
  if (direction == Direction::Sent) {
    s.bytesSent = addBytes(s.bytesSent, bytes);
    s.filesSent += files;
  } else {
    s.bytesReceived = addBytes(s.bytesReceived, bytes);
    s.filesReceived += files;
  }
}

void NodeTable::addOnline(double seconds) {
  if (open_) current().onlineSeconds += seconds;
}

void NodeTable::addCost(double hundredths) {
  if (open_) current().cost += hundredths;
}

void NodeTable::endSession(bool failed) {
  if (open_) post(failed);
}

void NodeTable::closeOpenSession() {
  if (open_) post(false);
}

void NodeTable::post(bool failed) {
  // Cleared before settle() can run, which would otherwise take the session just ended for one
  // still open and move it.
  open_ = false;
  current().failed = failed;
  ++endedCount_;
  if (endedCount_ == kBatch) settle();
}

// Const because the reading methods call it: it moves figures from the batch to the rows without
// changing what the table stands for.
void NodeTable::settle() const {
  const std::size_t count = endedCount_;
  if (count == 0) return;
  // The rows of the batch asked for at once: their slots, then the rows
  // the slots name, then the figures added in the order the sessions ended.
  for (std::size_t i = 0; i < count; ++i) {
    if (!ended_[i].address.empty()) rows_.prefetchSlot(ended_[i].hash);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!ended_[i].address.empty()) rows_.prefetchRow(ended_[i].hash);
  }
  // The order matters, as the name, last date and last time of a later session replace those of an
  // earlier one.
  for (std::size_t i = 0; i < count; ++i) {
    const Session& s = ended_[i];
    NodeRow* row;
    if (s.address.empty()) {
      row = &rows_.unknown;
      rows_.unknownUsed = true;
    } else {
      // The reference is used up before the next rowOf(), which may add an entry and so move the
      // rows.
      row = &rows_.rowOf(s.address, s.hash);
      if (!s.callOnly && !s.keepName && row->systemName != s.systemName) {
        row->systemName.assign(s.systemName);
      }
    }
    addSession(*row, s);
  }
  // A session still open moves to the front.
  if (open_) std::swap(ended_[0], ended_[count]);
  endedCount_ = 0;
}

void NodeTable::addSession(NodeRow& row, const Session& s) {
  if (s.callOnly) {
    row.failed += 1;
    return;
  }
  (s.side == CallSide::Incoming ? row.sessionsIn : row.sessionsOut) += 1;
  // A failed session counts twice, as a session and as a failure.
  if (s.failed) row.failed += 1;
  row.bytesSent = addBytes(row.bytesSent, s.bytesSent);
  row.bytesReceived = addBytes(row.bytesReceived, s.bytesReceived);
  row.filesSent += s.filesSent;
  row.filesReceived += s.filesReceived;
  row.incompleteSent += s.incompleteSent;
  row.incompleteReceived += s.incompleteReceived;
  row.onlineSeconds += s.onlineSeconds;
  row.cost += s.cost;
  row.lastDate = s.date;
  std::memcpy(row.lastTime.data(), s.time, row.lastTime.size());
  row.lastTimeLength = s.timeLength;
}

std::vector<NodeListing> NodeTable::sorted() const {
  settle();
  std::vector<NodeListing> list;
  list.reserve(size());
  for (const Entry& entry : rows_.entries) {
    list.push_back({entry.address, &entry.row, entry.row.bytesMoved()});
  }
  if (rows_.unknownUsed) {
    list.push_back({kUnknownAddress, &rows_.unknown, rows_.unknown.bytesMoved()});
  }
  // Most bytes moved first; equal amounts go by address, so the order does not depend on which
  // node was met first.
  std::sort(list.begin(), list.end(), [](const NodeListing& a, const NodeListing& b) {
    if (a.moved != b.moved) return a.moved > b.moved;
    return a.address < b.address;
  });
  return list;
}

// Open addressing with linear probing: a slot holds the entry's index plus one, and 0 marks it
// empty. The probe ends because at least half the slots stay empty.
NodeRow& NodeTable::Rows::rowOf(std::string_view address, std::uint64_t hash) {
  const std::size_t mask = slots.size() - 1;
  if (!slots.empty()) {
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots[at];
      if (slot == 0) break;
      Entry& entry = entries[slot - 1];
      if (entry.hash == hash && entry.address == address) return entry.row;
    }
  }
  entries.push_back(Entry{std::string(address), hash, NodeRow{}});
  if (2 * entries.size() > slots.size()) {
    // The size must be a power of two for the mask to work. The first entry makes 64 slots; the
    // 33rd (66 > 64) makes bit_ceil(132) = 256. As the slots are cleared, all entries are placed
    // again, the new one included.
    slots.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * entries.size())), 0);
    for (std::uint32_t i = 0; i < entries.size(); ++i) place(i);
  } else {
    place(static_cast<std::uint32_t>(entries.size() - 1));
  }
  return entries.back().row;
}

bool NodeTable::Rows::contains(std::string_view address) const {
  if (slots.empty()) return false;
  const std::uint64_t hash = hashOf(address);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask; slots[at] != 0; at = (at + 1) & mask) {
    const Entry& entry = entries[slots[at] - 1];
    if (entry.hash == hash && entry.address == address) return true;
  }
  return false;
}

// The entry must already be in entries and not yet in the index, with an empty slot left; nothing
// here looks for a duplicate.
void NodeTable::Rows::place(std::uint32_t index) {
  const std::size_t mask = slots.size() - 1;
  std::size_t at = entries[index].hash & mask;
  while (slots[at] != 0) at = (at + 1) & mask;
  slots[at] = index + 1;
}

void NodeTable::Rows::prefetchSlot(std::uint64_t hash) const {
  if (!slots.empty()) __builtin_prefetch(&slots[hash & (slots.size() - 1)]);
}

void NodeTable::Rows::prefetchRow(std::uint64_t hash) const {
  if (slots.empty()) return;
  // Looks at the first slot only. After a collision this fetches another node's row, which costs
  // time but cannot change a result.
  const std::uint32_t slot = slots[hash & (slots.size() - 1)];
  if (slot == 0) return;
  const char* entry = reinterpret_cast<const char*>(&entries[slot - 1]);
  for (std::size_t line = 0; line < sizeof(Entry); line += 64) __builtin_prefetch(entry + line);
}

NodeRow NodeTable::totals() const {
  settle();
  NodeRow total;
  for (const Entry& entry : rows_.entries) addInto(total, entry.row);
  if (rows_.unknownUsed) addInto(total, rows_.unknown);
  return total;
}

// load() reads the fields back in exactly this order. Hashes are not written but computed anew,
// and an open session is left out unless it is closed first.
void NodeTable::save(RecordWriter& out) const {
  settle();
  FieldWriter writer(out);
  out.u64(dates_.size());
  for (const std::string& date : dates_) out.text(date);
  out.u64(rows_.entries.size());
  for (const Entry& entry : rows_.entries) {
    out.text(entry.address);
    writer.record(entry.row);
  }
  out.flag(rows_.unknownUsed);
  if (rows_.unknownUsed) writer.record(rows_.unknown);
}

// Replaces the whole table. On failure the table is left as a new one and the reader is marked
// failed.
bool NodeTable::load(RecordReader& in, const Limits& limits, const Allowances& allowances) {
  *this = NodeTable();
  const std::uint64_t most = static_cast<std::uint64_t>(std::max<std::int64_t>(0, limits.count));
  // The first date is the empty one the table starts with; each other came
  // from a day line.
  const std::uint64_t dateCount = in.u64();
  // The test for 0 comes first, since 0 - 1 would wrap. With a limit of 10, up to 11 dates pass.
  if (!in.ok() || dateCount == 0 || dateCount - 1 > most) {
    in.fail();
    return false;
  }
  dates_.clear();
  for (std::uint64_t i = 0; i < dateCount && in.ok(); ++i) {
    std::string& date = dates_.emplace_back();
    in.text(date, dateLength(limits));
  }
  const std::uint64_t count = in.u64();
  if (!in.ok() || count > most) {
    *this = NodeTable();
    in.fail();
    return false;
  }
  FieldReader reader(in, limits);
  std::string address;
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
    in.text(address, limits.textLength);
    // A session without an address belongs to the unknown row, and a repeated address would
    // overwrite the row read before it.
    if (address.empty() || rows_.contains(address)) in.fail();
    NodeRow row;
    reader.record(row);
    if (in.ok()) rows_.rowOf(address, hashOf(address)) = std::move(row);
  }
  rows_.unknownUsed = in.flag();
  if (rows_.unknownUsed) reader.record(rows_.unknown);
  if (!in.ok() || !withinLimits(limits, allowances)) {
    *this = NodeTable();
    in.fail();
    return false;
  }
  return true;
}

bool NodeTable::withinLimits(const Limits& limits, const Allowances& allowances) const {
  if (dates_.empty()) return false;
  for (const std::string& date : dates_) {
    if (date.size() > dateLength(limits)) return false;
  }
  // Sums over the rows, each kept within the limit (so none overflows).
  std::int64_t counts[7] = {};
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;
  double online = 0;
  double cost = 0;
  auto within = [&](std::string_view address, const NodeRow& row) {
    if (address.size() > limits.textLength || row.systemName.size() > limits.textLength) {
      return false;
    }
    // The last date is an index into dates_, so one past the end must not get in.
    if (row.lastDate >= dates_.size()) return false;
    const std::int64_t values[7] = {row.sessionsIn,     row.sessionsOut,   row.failed,
                                    row.filesSent,      row.filesReceived, row.incompleteSent,
                                    row.incompleteReceived};
    for (int i = 0; i < 7; ++i) {
      const bool files = i == 3 || i == 4;
      const std::int64_t most = files && allowances.files >= 0 ? allowances.files : limits.count;
      // The running sum is tested, not just the row: with a limit of 100, rows of 60 and 50
      // incoming sessions fail at the second.
      if (values[i] < 0 || __builtin_add_overflow(counts[i], values[i], &counts[i]) ||
          counts[i] > most) {
        return false;
      }
    }
    // A row is made by a session that ended, which fails once at most (or
    // by a call that never connected, which fails without a session).
    std::int64_t sessions = 0;
    if (__builtin_add_overflow(row.sessionsIn, row.sessionsOut, &sessions)) return false;
    // A row with no sessions and 2 failures passes only where failed calls are allowed.
    if (allowances.failedCalls ? sessions + row.failed < 1
                           : sessions < 1 || row.failed > sessions) {
      return false;
    }
    if (__builtin_add_overflow(bytesSent, row.bytesSent, &bytesSent) ||
        __builtin_add_overflow(bytesReceived, row.bytesReceived, &bytesReceived)) {
      return false;
    }
    if (!std::isfinite(row.onlineSeconds) || !std::isfinite(row.cost)) return false;
    online += row.onlineSeconds;
    cost += row.cost;
    // Finite values can still add up to infinity, as 1e308 and 1e308 do.
    return std::isfinite(online) && std::isfinite(cost);
  };
  for (const Entry& entry : rows_.entries) {
    if (!within(entry.address, entry.row)) return false;
  }
  // An unused unknown row has no sessions and would fail the test, so it is left out.
  if (rows_.unknownUsed && !within(kUnknownAddress, rows_.unknown)) return false;
  // Each session counts in one row, in or out.
  std::int64_t sessions = 0;
  // Each sum may pass alone and both together not: 60 in and 50 out exceed a limit of 100.
  return !__builtin_add_overflow(counts[0], counts[1], &sessions) && sessions <= limits.count;
}

}  // namespace talmor
