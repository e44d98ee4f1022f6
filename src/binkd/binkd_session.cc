/*
 * Keeps what the log tells of each open session in records that are refilled, not freed. Inside a
 * record as in the table, a counter marks the used part, and slots past it wait with their old
 * contents for the next use.
 */
#include "binkd/binkd_session.h"

#include <utility>

namespace talmor {

void BinkdSession::reset(std::uint64_t key, std::string_view idText) {
  idKey = key;
  id.assign(idText);
  started = false;
  direction = BinkdDirection::Unknown;
  called = false;
  calledAddress.clear();
  startDate = CivilDate{};
  startDay = 0;
  startSecond = 0;
  startTime.clear();
  lastDate = CivilDate{};
  lastSecond = 0;
  host.clear();
  ip.clear();
  addressCount = 0;
  systemName.clear();
  sysop.clear();
  location.clear();
  mailer.clear();
  secure = false;
  secureKind.clear();
  fileCount = 0;
  lastError.clear();
  fileBytesSent = fileBytesReceived = 0;
  fileLinesSent = fileLinesReceived = 0;
  secondsSent = secondsReceived = 0;
}

void BinkdSession::addAddress(std::string_view address) {
  for (std::size_t i = 0; i < addressCount; ++i) {
    if (addresses[i] == address) return;
  }
  if (addressCount == addresses.size()) addresses.emplace_back();
  addresses[addressCount++].assign(address);
}

// The place handed out may still hold an earlier file's values, since reset() only zeroes the
// count, so the caller sets each field. The reference lasts until a later addFile() makes the list
// grow.
BinkdFile& BinkdSession::addFile() {
  if (fileCount == files.size()) files.emplace_back();
  return files[fileCount++];
}

std::string_view BinkdSession::firstAddress() const {
  if (addressCount > 0) return addresses[0];
  return calledAddress;
}

BinkdSession& BinkdSessions::open(std::uint64_t idKey, std::string_view idText) {
  if (open_ == records_.size()) records_.push_back(std::make_unique<BinkdSession>());
  BinkdSession& session = *records_[open_++];
  session.reset(idKey, idText);
  return session;
}

BinkdSession& BinkdSessions::oldest() { return *records_[0]; }

void BinkdSessions::close(BinkdSession& session) {
  // The order of the others stays (oldest first): the record moves to the
  // end of the open ones, which then leave it out.
  std::size_t index = 0;
  while (index < open_ && records_[index].get() != &session) ++index;
  if (index == open_) return;  // not open
  // With A, B, C, D open, closing B leaves A, C, D and puts B fourth, where the next open() takes
  // it.
  for (; index + 1 < open_; ++index) std::swap(records_[index], records_[index + 1]);
  --open_;
}

}  // namespace talmor
