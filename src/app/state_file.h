// StateFile: the record that an incremental run leaves beside its report,
// so that the next one can go on from where it stopped: what validates it
// (StateCheck) and the state of the reading (see reading_state.h) at the
// resume point.
//
// The bytes: a fixed mark, the format number, the program version, the
// check, the reading state, and the hash64 of everything before it. A file
// that is cut short, damaged, of another format or version, or anything
// but such a record decodes as no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/field_list.h"

namespace talmor {

// What must still hold for a state to be used.
struct StateCheck {
  std::string version;  // the program version text
  // The run's settings: resolved paths, node, and the beep and pause flags
  // as the command line set them.
  std::string logPath;
  std::string reportPath;
  std::string bbsDirectory;
  std::string nodeText;
  int beepFlag = 1;
  int pauseFlag = 1;
  // The log: its bytes before the resume point, the hash of its first
  // bytes and of the bytes just before the resume point (kHashedSpan each,
  // fewer when the log is shorter), and those of kLogBlocks small blocks
  // spread evenly over the part between them (StateFile::logBlocks).
  static constexpr int kLogBlocks = 32;
  std::uint64_t logOffset = 0;
  std::uint64_t logHeadHash = 0;
  std::uint64_t logTailHash = 0;
  std::array<std::uint64_t, kLogBlocks> logBlockHashes{};
  // The report: its whole size as the run left it, its length at the
  // resume point and the hash of its last kHashedSpan bytes there.
  std::uint64_t reportSize = 0;
  std::uint64_t reportLength = 0;
  std::uint64_t reportTailHash = 0;
  // Where the header's " Produced on: " line starts and its length without
  // the line end (a later run writes its own date and time there).
  std::uint64_t producedLineAt = 0;
  std::uint64_t producedLineLength = 0;
  // Whether the run keeps a node table (--nodes, --json=), which the
  // reading state then holds.
  bool nodeTable = false;
  // The period the run reads (--since=, --until=) as "SINCE..UNTIL", each
  // YYYY-MM-DD or empty; empty for the whole log.
  std::string period;

  // What the record keeps, in its order (the version apart, which comes
  // first and is compared before anything else is read).
  template <class Self, class Visitor>
  static void fields(Self& c, Visitor& v) {
    v("log_path", c.logPath, field::Text{});
    v("report_path", c.reportPath, field::Text{});
    v("bbs_directory", c.bbsDirectory, field::Text{});
    v("node_text", c.nodeText, field::Text{});
    v("beep_flag", c.beepFlag, field::Range{0, 1});
    v("pause_flag", c.pauseFlag, field::Range{0, 1});
    v("log_offset", c.logOffset, field::Any{});
    v("log_head_hash", c.logHeadHash, field::Any{});
    v("log_tail_hash", c.logTailHash, field::Any{});
    v("log_block_hashes", c.logBlockHashes, field::Any{});
    v("report_size", c.reportSize, field::Any{});
    v("report_length", c.reportLength, field::Any{});
    v("report_tail_hash", c.reportTailHash, field::Any{});
    v("produced_line_at", c.producedLineAt, field::Any{});
    v("produced_line_length", c.producedLineLength, field::Any{});
    v("node_table", c.nodeTable, field::Any{});
    v("period", c.period, field::Text{});
  }
};

struct StateFile {
  // Raised whenever what is saved changes.
  static constexpr std::uint32_t kFormat = 4;
  static constexpr std::uint64_t kHashedSpan = 64 * 1024;
  // The most a block between the hashed spans covers.
  static constexpr std::uint64_t kBlockSize = 4 * 1024;
  // More is no state of this program.
  static constexpr std::size_t kMaxSize = std::size_t{1} << 30;
  // A state holds a fixed part (the screen, the slots and figures) and
  // what the log before the resume point put into it: texts from its lines
  // and, with the node table, a row of figures for a session of a few
  // lines. It is never larger than this for a resume point at `logOffset`
  // (and never larger than kMaxSize).
  static constexpr std::uint64_t kFixedSize = 64 * 1024;
  static constexpr std::uint64_t kSizePerLogByte = 32;
  static std::uint64_t maxSizeFor(std::uint64_t logOffset);

  // The blocks [first, second) of the log between its first kHashedSpan
  // bytes and the kHashedSpan before a resume point at `offset`: kLogBlocks
  // blocks of kBlockSize centred on equal parts of that stretch or, when it
  // is shorter than kLogBlocks blocks, its equal parts end to end (empty
  // when there is no such stretch).
  using Block = std::pair<std::uint64_t, std::uint64_t>;
  static std::array<Block, StateCheck::kLogBlocks> logBlocks(std::uint64_t offset);

  // The state file's host path for the report's host path: the report's
  // name with its extension (the part of the last component after its
  // last "."; none if it has no ".") replaced by ".STA", or by ".sta" when
  // the name has lower-case letters and no capitals. Empty when that would
  // be the report itself (a report named *.STA).
  static std::string nameFor(std::string_view reportHostPath);

  // The record's bytes.
  static std::string encode(const StateCheck& check, std::string_view readingState);
  // Reads a record; false (nothing set) unless it is whole, undamaged and
  // of this format and `version`. `readingState` points into `bytes`.
  static bool decode(std::string_view bytes, std::string_view version, StateCheck& check,
                     std::string_view& readingState);

  // Whether everything but the files' contents is the same as saved.
  static bool sameSettings(const StateCheck& saved, const StateCheck& now);

  // The log's part of a check for a resume point at `offset` (its hashes
  // read from the open log: no more than 2 kHashedSpan + kLogBlocks
  // kBlockSize bytes, whatever its size). False when the log holds fewer
  // bytes.
  static bool checkLog(int logFd, std::uint64_t offset, StateCheck& check);
  // The report's part for a resume point at `length` bytes (its size and
  // hash read from the file). False when the report is shorter.
  static bool checkReport(int reportFd, std::uint64_t length, StateCheck& check);
  // Whether the log (at least logOffset bytes long, same hashes of its
  // first bytes, of its blocks and of the bytes before the resume point)
  // and the report (reportSize bytes, at least reportLength, same hash)
  // are still those saved.
  static bool logFits(int logFd, const StateCheck& saved);
  static bool reportFits(int reportFd, const StateCheck& saved);
};

}  // namespace talmor
