/*
 * Adds up the traffic of calls per remote address. beginSession opens a session, identify,
 * countFile, addOnline and addCost fill it, and post moves it into a row when endSession,
 * closeOpenSession or the next beginSession ends it; with no session open, the filling calls do
 * nothing. Sessions whose address stays empty share one separate row. Rows refer to dates by
 * position in dates_. save and load pass the table as a flat run of text fields, so the two must
 * agree on order and count.
 */
#include "analysis/node_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace talmor {
namespace {

// Only the counters are summed; name, last date and last time of `total` stay as they were. A new
// counter has to be added here and also in post, save and load.
void addInto(NodeRow& total, const NodeRow& row) {
  total.sessionsIn += row.sessionsIn;
  total.sessionsOut += row.sessionsOut;
  total.failed += row.failed;
  total.bytesSent += row.bytesSent;
  total.bytesReceived += row.bytesReceived;
  total.filesSent += row.filesSent;
  total.filesReceived += row.filesReceived;
  total.incompleteSent += row.incompleteSent;
  total.incompleteReceived += row.incompleteReceived;
  total.onlineSeconds += row.onlineSeconds;
  total.cost += row.cost;
}

// The fields of a row after its address and name, in the order saved.
constexpr int kNumberFields = 14;

// The whole text must be the number: "12a", "", " 5" and "+5" are refused, as is a value beyond
// the range of T.
template <typename T>
bool parseWhole(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool parseReal(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

template <typename T>
std::string wholeText(T value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string realText(double value) {
  char buffer[64];
  // The shortest text that reads back as the same value.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

// The empty first date keeps dates_.back() valid in dateIndex; load preserves this by refusing a
// date count of 0.
NodeTable::NodeTable() { dates_.emplace_back(); }

// Only the last entry is compared, so the dates A, B, A on a new table get the indexes 1, 2 and 3.
// Rows store these positions, so entries must not be removed or reordered.
std::uint32_t NodeTable::dateIndex(std::string_view date) {
  // Dates come in the order of the log: the last one is nearly always it.
  if (dates_.back() != date) dates_.emplace_back(date);
  return static_cast<std::uint32_t>(dates_.size() - 1);
}

void NodeTable::beginSession(CallSide side, std::string_view date,
                             std::string_view time) {
  // A session still open is posted as not failed before its fields are overwritten; otherwise its
  // figures would be lost.
  if (open_) post(false);
  open_ = true;
  Session& s = session_;
  s.side = side;
  s.address.clear();
  s.systemName.clear();
  s.date = dateIndex(date);
  // The time is cut to the room in s.time and has no terminator, so timeLength alone tells which
  // bytes count; those after it may be left from an earlier session.
  s.timeLength = static_cast<std::uint8_t>(std::min<std::size_t>(time.size(), sizeof s.time));
  std::memcpy(s.time, time.data(), s.timeLength);
  s.bytesSent = s.bytesReceived = 0;
  s.filesSent = s.filesReceived = 0;
  s.incompleteSent = s.incompleteReceived = 0;
  s.onlineSeconds = 0;
  s.cost = 0;
}

// Trailing commas go, so "2:123/456," and "2:123/456" reach the same row. An address of commas
// only becomes empty and is posted to the unknown row.
void NodeTable::identify(std::string_view address, std::string_view systemName) {
  if (!open_) return;
  while (!address.empty() && address.back() == ',') address.remove_suffix(1);
  session_.address.assign(address);
  session_.systemName.assign(systemName);
}

// The bytes of an incomplete file count like those of a complete one; only the file counters tell
// them apart.
void NodeTable::countFile(Direction direction, bool complete, std::int64_t bytes) {
  if (!open_) return;
  Session& s = session_;
  if (direction == Direction::Sent) {
    s.bytesSent += bytes;
    (complete ? s.filesSent : s.incompleteSent) += 1;
  } else {
    s.bytesReceived += bytes;
    (complete ? s.filesReceived : s.incompleteReceived) += 1;
  }
}

void NodeTable::addOnline(double seconds) {
  if (open_) session_.onlineSeconds += seconds;
}

void NodeTable::addCost(double hundredths) {
  if (open_) session_.cost += hundredths;
}

void NodeTable::endSession(bool failed) {
  if (open_) post(failed);
}

void NodeTable::closeOpenSession() {
  if (open_) post(false);
}

// The caller has checked open_. A failed session counts in `failed` and also in sessionsIn or
// sessionsOut.
void NodeTable::post(bool failed) {
  open_ = false;
  const Session& s = session_;
  NodeRow* row;
  if (s.address.empty()) {
    row = &unknown_;
    unknownUsed_ = true;
  } else {
    auto found = rows_.find(std::string_view(s.address));
    if (found == rows_.end()) found = rows_.emplace(s.address, NodeRow{}).first;
    row = &found->second;
    // The row takes the name of the session posted last, even an empty one.
    if (row->systemName != s.systemName) row->systemName.assign(s.systemName);
  }
  (s.side == CallSide::Incoming ? row->sessionsIn : row->sessionsOut) += 1;
  if (failed) row->failed += 1;
  row->bytesSent += s.bytesSent;
  row->bytesReceived += s.bytesReceived;
  row->filesSent += s.filesSent;
  row->filesReceived += s.filesReceived;
  row->incompleteSent += s.incompleteSent;
  row->incompleteReceived += s.incompleteReceived;
  row->onlineSeconds += s.onlineSeconds;
  row->cost += s.cost;
  // No dates are compared: "last" means the session posted last.
  row->lastDate = s.date;
  std::memcpy(row->lastTime, s.time, sizeof row->lastTime);
  row->lastTimeLength = s.timeLength;
}

// The listings point at rows of this table, so they must not outlive it or be used after load
// replaces it. Most bytes come first; the address settles ties, which keeps the order independent
// of how rows_ is iterated.
std::vector<NodeListing> NodeTable::sorted() const {
  std::vector<NodeListing> list;
  list.reserve(size());
  for (const auto& [address, row] : rows_) list.push_back({address, &row});
  if (unknownUsed_) list.push_back({kUnknownAddress, &unknown_});
  std::sort(list.begin(), list.end(), [](const NodeListing& a, const NodeListing& b) {
    const std::int64_t movedA = a.row->bytesMoved();
    const std::int64_t movedB = b.row->bytesMoved();
    if (movedA != movedB) return movedA > movedB;
    return a.address < b.address;
  });
  return list;
}

NodeRow NodeTable::totals() const {
  NodeRow total;
  for (const auto& entry : rows_) addInto(total, entry.second);
  if (unknownUsed_) addInto(total, unknown_);
  return total;
}

// The order is the row count, 16 fields per row, "1" or "0" for the unknown row, that row if used,
// the date count and the dates. An empty new table gives "0", "0", "1" and "". Many views refer to
// temporary strings, so `put` must copy what it keeps. An open session is not saved.
void NodeTable::save(const std::function<void(std::string_view)>& put) const {
  auto putRow = [&put](std::string_view address, const NodeRow& row) {
    put(address);
    put(row.systemName);
    for (std::int64_t value : {row.sessionsIn, row.sessionsOut, row.failed, row.bytesSent,
                               row.bytesReceived, row.filesSent, row.filesReceived,
                               row.incompleteSent, row.incompleteReceived}) {
      put(wholeText(value));
    }
    put(realText(row.onlineSeconds));
    put(realText(row.cost));
    put(wholeText(row.lastDate));
    put(row.lastTimeText());
    put(wholeText(static_cast<int>(row.lastTimeLength)));
  };
  put(wholeText(rows_.size()));
  for (const auto& [address, row] : rows_) putRow(address, row);
  put(unknownUsed_ ? "1" : "0");
  if (unknownUsed_) putRow(kUnknownAddress, unknown_);
  put(wholeText(dates_.size()));
  for (const std::string& date : dates_) put(date);
}

// Replaces the table, dropping any open session. A failure at any point leaves it empty rather
// than half filled.
bool NodeTable::load(const std::function<bool(std::string&)>& get) {
  *this = NodeTable();
  std::string field;
  auto fail = [this]() {
    *this = NodeTable();
    return false;
  };
  auto getRow = [&](std::string& address, NodeRow& row) {
    std::string fields[2 + kNumberFields];
    for (std::string& f : fields) {
      if (!get(f)) return false;
    }
    address = fields[0];
    row.systemName = fields[1];
    std::int64_t* wholes[] = {&row.sessionsIn, &row.sessionsOut, &row.failed,
                              &row.bytesSent, &row.bytesReceived, &row.filesSent,
                              &row.filesReceived, &row.incompleteSent,
                              &row.incompleteReceived};
    int at = 2;
    for (std::int64_t* value : wholes) {
      if (!parseWhole(fields[at++], *value)) return false;
    }
    if (!parseReal(fields[at++], row.onlineSeconds)) return false;
    if (!parseReal(fields[at++], row.cost)) return false;
    if (!parseWhole(fields[at++], row.lastDate)) return false;
    const std::string& time = fields[at++];
    int length = 0;
    // The length is checked before the copy, since a larger one would overrun lastTime. It must
    // also match the text: 8 characters with a length of 7 are refused.
    if (!parseWhole(fields[at++], length) || length < 0 ||
        length > static_cast<int>(sizeof row.lastTime) ||
        time.size() != static_cast<std::size_t>(length)) {
      return false;
    }
    std::memcpy(row.lastTime, time.data(), time.size());
    row.lastTimeLength = static_cast<std::uint8_t>(length);
    return true;
  };
  std::size_t count = 0;
  if (!get(field) || !parseWhole(field, count)) return fail();
  for (std::size_t i = 0; i < count; ++i) {
    std::string address;
    NodeRow row;
    // post never makes a row with an empty address, and a repeated address would be silently
    // dropped by emplace, so both refuse the input.
    if (!getRow(address, row) || address.empty() || rows_.count(address) != 0) return fail();
    rows_.emplace(std::move(address), std::move(row));
  }
  if (!get(field) || (field != "0" && field != "1")) return fail();
  if (field == "1") {
    std::string address;
    if (!getRow(address, unknown_) || address != kUnknownAddress) return fail();
    unknownUsed_ = true;
  }
  std::size_t dateCount = 0;
  if (!get(field) || !parseWhole(field, dateCount) || dateCount == 0) return fail();
  // The saved dates include the empty first one, so the entry made by the constructor must go or
  // each index would be off by one.
  dates_.clear();
  for (std::size_t i = 0; i < dateCount; ++i) {
    if (!get(field)) return fail();
    dates_.push_back(field);
  }
  // The dates follow the rows in the input, so the indexes can be checked only now.
  for (const auto& entry : rows_) {
    if (entry.second.lastDate >= dates_.size()) return fail();
  }
  if (unknownUsed_ && unknown_.lastDate >= dates_.size()) return fail();
  return true;
}

}  // namespace talmor
