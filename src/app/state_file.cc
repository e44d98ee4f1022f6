/*
 * Builds and reads back the state record, and takes the hashes that tell whether a log and a
 * report are still those it was made from. checkLog() and checkReport() measure an open file into
 * a StateCheck, and encode() stores that check with the reading state. Later decode() returns
 * both, sameSettings() compares the settings, and logFits() and reportFits() measure the files
 * again at the saved offsets. No state is kept between calls: what one step learns reaches the
 * next in the StateCheck.
 */
#include "app/state_file.h"

#include <algorithm>

#include "platform/hash64.h"
#include "platform/path_parts.h"
#include "platform/read_only_file.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/whole_file.h"

namespace talmor {
namespace {

constexpr std::string_view kMark("TALMOR STATE\r\n\x1A\n", 16);

}  // namespace

std::string StateFile::nameFor(std::string_view reportHostPath) {
  const std::string_view name = nameOf(reportHostPath);
  if (name.empty() || name == "." || name == "..") return {};
  // Case is judged on the whole last component, extension included: "2024.txt" has small letters
  // only and gives "2024.sta", while "2024" has no letters at all and gives "2024.STA".
  const bool lower = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const bool upper = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (extension.size() == 3 && (extension[0] | 0x20) == 's' && (extension[1] | 0x20) == 't' &&
      (extension[2] | 0x20) == 'a') {
    return {};
  }
  std::string state(directoryPrefixOf(reportHostPath));
  state += stem;
  state += lower && !upper ? ".sta" : ".STA";
  return state;
}

std::string StateFile::encode(const StateCheck& check, std::string_view readingState) {
  std::string bytes;
  bytes.reserve(kMark.size() + 256 + readingState.size());
  RecordWriter out(bytes);
  out.raw(kMark);
  out.u32(kFormat);
  out.text(check.version);
  FieldWriter(out).record(check);
  out.text(readingState);
  out.u64(hash64(bytes));
  return bytes;
}

bool StateFile::decode(std::string_view bytes, std::string_view version, StateCheck& check,
                       std::string_view& readingState) {
  if (bytes.size() < kMark.size() + 8 || bytes.substr(0, kMark.size()) != kMark) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  RecordReader sum(bytes.substr(body.size()));
  if (sum.u64() != hash64(body)) return false;
  RecordReader in(body.substr(kMark.size()));
  if (in.u32() != kFormat || in.text() != version || !in.ok()) return false;
  // Decoded into a local, so that a failure further on leaves the caller's check as it was.
  StateCheck decoded;
  decoded.version = std::string(version);
  FieldReader(in, FieldLimits{}).record(decoded);
  const std::uint64_t stateSize = in.u64();
  // The length must account for exactly the bytes left. With a wrong one the view stays empty, and
  // the next test fails on the size or, for a length of 0, on the bytes still unread.
  const std::string_view state = stateSize == in.left() ? in.raw(in.left()) : std::string_view();
  if (!in.ok() || stateSize != state.size() || !in.atEnd()) return false;
  check = std::move(decoded);
  readingState = state;
  return true;
}

// A new setting in StateCheck must be added here by hand as well as to fields(); left out, a state
// made under another value would count as the same.
bool StateFile::sameSettings(const StateCheck& saved, const StateCheck& now) {
  return saved.version == now.version && saved.logPath == now.logPath &&
         saved.reportPath == now.reportPath && saved.bbsDirectory == now.bbsDirectory &&
         saved.nodeText == now.nodeText && saved.beepFlag == now.beepFlag &&
         saved.pauseFlag == now.pauseFlag && saved.nodeTable == now.nodeTable &&
         saved.period == now.period;
}

std::uint64_t StateFile::maxSizeFor(std::uint64_t logOffset) {
  // Comparing with the room before multiplying keeps the product from overflowing. At logOffset
  // equal to room, 33552384, the sum is exactly kMaxSize.
  const std::uint64_t room = (kMaxSize - kFixedSize) / kSizePerLogByte;
  return logOffset >= room ? kMaxSize : kFixedSize + kSizePerLogByte * logOffset;
}

std::array<StateFile::Block, StateCheck::kLogBlocks> StateFile::logBlocks(std::uint64_t offset) {
  constexpr std::uint64_t kBlocks = StateCheck::kLogBlocks;
  std::array<Block, StateCheck::kLogBlocks> blocks{};
  const std::uint64_t from = std::min(kHashedSpan, offset);
  const std::uint64_t to = offset - std::min(kHashedSpan, offset);
  // Up to 2 kHashedSpan the two spans meet or overlap: offset 100000 gives from 65536 and to
  // 34464, so nothing is left between them.
  if (to <= from) {
    blocks.fill({from, from});
    return blocks;
  }
  const std::uint64_t stretch = to - from;
  for (std::uint64_t i = 0; i < kBlocks; ++i) {
    if (stretch <= kBlocks * kBlockSize) {
      blocks[i] = {from + stretch * i / kBlocks, from + stretch * (i + 1) / kBlocks};
    } else {
      // The centre of part i, 1/(2 kBlocks) of the stretch in from its
      // start, which is more than half a block.
      const std::uint64_t centre = from + stretch / (2 * kBlocks) * (2 * i + 1);
      // For offset 1048576 the stretch is 917504 bytes, and part 0 has its centre at 65536 + 14336
      // = 79872, giving the block [77824, 81920).
      blocks[i] = {centre - kBlockSize / 2, centre + kBlockSize / 2};
    }
  }
  return blocks;
}

bool StateFile::checkLog(int logFd, std::uint64_t offset, StateCheck& check) {
  std::uint64_t size = 0;
  if (!regularFileSize(logFd, size) || size < offset) return false;
  const std::uint64_t span = std::min(kHashedSpan, offset);
  check.logOffset = offset;
  if (!hashFileRange(logFd, 0, span, check.logHeadHash) ||
      !hashFileRange(logFd, offset - span, offset, check.logTailHash)) {
    return false;
  }
  const auto blocks = logBlocks(offset);
  for (int i = 0; i < StateCheck::kLogBlocks; ++i) {
    if (!hashFileRange(logFd, blocks[i].first, blocks[i].second, check.logBlockHashes[i])) {
      return false;
    }
  }
  return true;
}

bool StateFile::checkReport(int reportFd, std::uint64_t length, StateCheck& check) {
  std::uint64_t size = 0;
  if (!regularFileSize(reportFd, size) || size < length) return false;
  check.reportSize = size;
  check.reportLength = length;
  return hashFileRange(reportFd, length - std::min(kHashedSpan, length), length,
                       check.reportTailHash);
}

bool StateFile::logFits(int logFd, const StateCheck& saved) {
  StateCheck now;
  return checkLog(logFd, saved.logOffset, now) && now.logHeadHash == saved.logHeadHash &&
         now.logTailHash == saved.logTailHash && now.logBlockHashes == saved.logBlockHashes;
}

bool StateFile::reportFits(int reportFd, const StateCheck& saved) {
  StateCheck now;
  // The size must match exactly, unlike the log's, which may have grown. Bytes past reportLength
  // are held by the size alone, as the hash stops there.
  return checkReport(reportFd, saved.reportLength, now) && now.reportSize == saved.reportSize &&
         now.reportTailHash == saved.reportTailHash;
}

}  // namespace talmor
