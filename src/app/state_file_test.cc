/*
 * Tests the state file's name, the record's round trip and its refusal of damaged bytes, the
 * comparison of settings, and the hashes that tie a state to its log and report. sampleCheck()
 * supplies the filled-in check that the record and settings tests start from. Tests that read
 * files use the StateFiles fixture, which writes given bytes to a new temporary file and returns a
 * descriptor for it, with bytesOf() supplying contents that are the same in every run. The tests
 * of block positions and size bounds need no files.
 */
#include "app/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/record_coding.h"

namespace talmor {
namespace {

TEST(StateFile, NameBesideTheReport) {
  // The table covers the edges of the naming rule. Only the last dot of the last component counts,
  // so "/tmp/a.b/report" has no extension and ".hidden" has an empty stem. Letters in the
  // extension help decide the case, and an empty result means there is no name to use.
  const struct {
    const char* report;
    const char* state;
  } cases[] = {
      {"/srv/fd/TALMOR.LOG", "/srv/fd/TALMOR.STA"},
      {"/srv/fd/TALMOR12.LOG", "/srv/fd/TALMOR12.STA"},
      {"/tmp/old.txt", "/tmp/old.sta"},
      {"/tmp/Old.txt", "/tmp/Old.STA"},
      {"/tmp/2024.txt", "/tmp/2024.sta"},
      {"/tmp/2024", "/tmp/2024.STA"},
      {"/tmp/a.b/report", "/tmp/a.b/report.sta"},
      {"/tmp/REPORT", "/tmp/REPORT.STA"},
      {"/tmp/x.tar.gz", "/tmp/x.tar.sta"},
      {"/tmp/.hidden", "/tmp/.sta"},
      {"REL.LOG", "REL.STA"},
      {"/tmp/LOG.STA", ""},
      {"/tmp/log.sta", ""},
      {"/tmp/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StateFile::nameFor(c.report), c.state) << c.report;
}

// The offsets need not fit any file, as the tests that use this check read none. logOffset is
// above 2^32, so a field cut to 32 bits would not come back whole.
StateCheck sampleCheck() {
  StateCheck check;
  check.version = "2.11";
  check.logPath = "/SRV/FD/FD.LOG";
  check.reportPath = "/SRV/FD/TALMOR.LOG";
  check.bbsDirectory = "/SRV/BBS/";
  check.nodeText = "12";
  check.beepFlag = 0;
  check.pauseFlag = 1;
  check.logOffset = 123456789012ULL;
  check.logHeadHash = 1;
  check.logTailHash = 2;
  check.reportSize = 5000;
  check.reportLength = 4000;
  check.reportTailHash = 3;
  check.producedLineAt = 243;
  check.producedLineLength = 60;
  check.nodeTable = true;
  check.period = "1996-01-01..";
  return check;
}

TEST(StateFile, RecordComesBackWhole) {
  const StateCheck check = sampleCheck();
  const std::string reading("reading\0state", 13);
  const std::string bytes = StateFile::encode(check, reading);
  StateCheck back;
  std::string_view state;
  ASSERT_TRUE(StateFile::decode(bytes, "2.11", back, state));
  EXPECT_EQ(state, reading);
  // Encoding what was decoded and comparing the bytes covers every field the record keeps, where
  // sameSettings() leaves out the files' offsets, sizes and hashes.
  EXPECT_EQ(StateFile::encode(back, state), bytes);
  EXPECT_TRUE(StateFile::sameSettings(check, back));
}

// Cut at every byte, any byte changed, another version or format, bytes
// after the record: no state, and the check is left as it was.
TEST(StateFile, DamagedRecordIsNoState) {
  const std::string bytes = StateFile::encode(sampleCheck(), "reading state");
  StateCheck untouched;
  untouched.logPath = "kept";
  std::string_view state = "kept";
  // The check starts afresh in each call but `state` is shared, so a decode that set it would make
  // the calls after it fail too.
  auto rejected = [&](std::string_view damaged) {
    StateCheck check = untouched;
    const bool decoded = StateFile::decode(damaged, "2.11", check, state);
    return !decoded && check.logPath == "kept" && state == "kept";
  };
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_TRUE(rejected(bytes.substr(0, size))) << size;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_TRUE(rejected(changed)) << at;
  }
  EXPECT_TRUE(rejected(bytes + "x"));
  StateCheck check;
  EXPECT_FALSE(StateFile::decode(bytes, "2.12", check, state));

  // A record of another format, with a right checksum.
  std::string other(bytes.substr(0, 16));
  RecordWriter out(other);
  out.u32(StateFile::kFormat + 1);
  other += bytes.substr(20, bytes.size() - 28);
  std::string sum;
  RecordWriter(sum).u64(0);
  EXPECT_TRUE(rejected(other + sum));
}

TEST(StateFile, SettingsThatMustBeTheSame) {
  const StateCheck saved = sampleCheck();
  // Each entry changes one setting of the sample, so a comparison missing from sameSettings()
  // shows up as a failure. The period has three entries: dropped, given an end, and bounded on the
  // other side only.
  void (*changes[])(StateCheck&) = {
      [](StateCheck& c) { c.version = "2.12"; },
      [](StateCheck& c) { c.logPath = "/SRV/FD/FD.OLD"; },
      [](StateCheck& c) { c.reportPath = "/SRV/FD/TALMOR1.LOG"; },
      [](StateCheck& c) { c.bbsDirectory = ""; },
      [](StateCheck& c) { c.nodeText = "1"; },
      [](StateCheck& c) { c.beepFlag = 1; },
      [](StateCheck& c) { c.pauseFlag = 0; },
      [](StateCheck& c) { c.nodeTable = false; },
      [](StateCheck& c) { c.period = ""; },
      [](StateCheck& c) { c.period = "1996-01-01..1996-01-31"; },
      [](StateCheck& c) { c.period = "..1996-01-01"; },
  };
  for (auto change : changes) {
    StateCheck now = saved;
    change(now);
    EXPECT_FALSE(StateFile::sameSettings(saved, now));
  }
  StateCheck now = saved;
  now.logOffset = 0;  // the files' part is not a setting
  now.reportLength = 1;
  EXPECT_TRUE(StateFile::sameSettings(saved, now));
}

// Keeps the test's files and descriptors. The descriptors are closed in the destructor, after
// TearDown() has removed the directory; this works because an open file outlives its name.
class StateFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talmor-state-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  int open(const std::string& bytes) {
    const std::string path = directory_ + "/f" + std::to_string(files_++);
    // The stream is a temporary, closed and so flushed at the end of this statement, before the
    // file is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    fds_.push_back(fd);
    return fd;
  }
  ~StateFiles() override {
    for (int fd : fds_) ::close(fd);
  }
  std::string directory_;
  int files_ = 0;
  std::vector<int> fds_;
};

std::string bytesOf(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
  return bytes;
}

TEST_F(StateFiles, TheLogMustBeTheOneThatWasRead) {
  const std::string log = bytesOf(300000, 1);
  // The hashed spans are then [0, 65536) and [134464, 200000). The 68928 bytes between them are
  // fewer than 32 blocks of 4096 hold, so the blocks cover them end to end and every byte before
  // the offset is hashed.
  const std::uint64_t offset = 200000;
  StateCheck saved;
  ASSERT_TRUE(StateFile::checkLog(open(log), offset, saved));
  EXPECT_EQ(saved.logOffset, offset);
  auto changedAt = [&](std::size_t at) {
    std::string changed = log;
    changed[at] = static_cast<char>(changed[at] + 1);
    return changed;
  };
  // The changed positions are edges: 65535 is the last byte of the head span, offset - 65536 the
  // first and offset - 1 the last of the tail span, and offset itself the first byte not hashed.
  // The truncated, rotated and empty logs fail on their size before a hash is taken.
  const struct {
    const char* name;
    std::string log;
    bool fits;
  } cases[] = {
      {"the same", log, true},
      {"grown", log + bytesOf(5000, 2), true},
      {"changed after the resume point", changedAt(offset), true},
      {"cut at the resume point", log.substr(0, offset), true},
      {"truncated", log.substr(0, offset - 1), false},
      {"rotated", bytesOf(1000, 3), false},
      {"empty", "", false},
      {"rewritten in the first 64 KiB", changedAt(65535), false},
      {"rewritten before the resume point", changedAt(offset - 1), false},
      {"rewritten 64 KiB before the resume point", changedAt(offset - 65536), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StateFile::logFits(open(c.log), saved), c.fits) << c.name;
  }
  // A short log: the two spans are its whole.
  StateCheck small;
  ASSERT_TRUE(StateFile::checkLog(open("abc\r\n"), 5, small));
  EXPECT_TRUE(StateFile::logFits(open("abc\r\nmore"), small));
  EXPECT_FALSE(StateFile::logFits(open("abd\r\nmore"), small));
  StateCheck none;
  ASSERT_TRUE(StateFile::checkLog(open(""), 0, none));
  EXPECT_TRUE(StateFile::logFits(open("anything"), none));
  EXPECT_FALSE(StateFile::checkLog(open("abc"), 4, none));
}

TEST_F(StateFiles, TheReportMustBeAsTheRunLeftIt) {
  const std::string report = bytesOf(100000, 4);
  StateCheck saved;
  ASSERT_TRUE(StateFile::checkReport(open(report), 90000, saved));
  EXPECT_EQ(saved.reportSize, 100000u);
  EXPECT_EQ(saved.reportLength, 90000u);
  // The hash covers [24464, 90000): byte 89999 is its last, byte 100 lies before it and byte 95000
  // after it. Edits outside that range leave size and hash alone, so the report still fits.
  std::string edited = report;
  edited[89999] = 'x';
  std::string editedEarly = report;
  editedEarly[100] = 'x';
  std::string editedClosing = report;
  editedClosing[95000] = 'x';
  const struct {
    const char* name;
    std::string report;
    bool fits;
  } cases[] = {
      {"the same", report, true},
      {"edited in its closing part", editedClosing, true},
      {"edited long before the resume point", editedEarly, true},
      {"edited before the resume point", edited, false},
      {"appended to", report + "x", false},
      {"cut", report.substr(0, 99999), false},
      {"cut before the resume point", report.substr(0, 80000), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StateFile::reportFits(open(c.report), saved), c.fits) << c.name;
  }
  EXPECT_FALSE(StateFile::checkReport(open("abc"), 4, saved));
}

}  // namespace
}  // namespace talmor

namespace talmor {
namespace {

// The blocks lie between the hashed spans, in order, apart, no larger than
// a block; a stretch of fewer blocks is covered end to end, a longer one
// has its blocks spread over it, one per equal part. Whatever the log's
// length, the check reads no more than the spans and the blocks.
TEST(StateFile, BlocksSpreadBetweenTheHashedSpans) {
  constexpr std::uint64_t kSpan = StateFile::kHashedSpan;
  constexpr std::uint64_t kBlocks = StateCheck::kLogBlocks;
  // The lengths lie on both sides of each choice in logBlocks(): no stretch up to 2 kSpan, equal
  // parts for a stretch up to 131072 bytes (for 100 bytes, blocks of 3 or 4), then blocks of 4096
  // around the centres.
  for (const std::uint64_t offset :
       {std::uint64_t{0}, std::uint64_t{100}, kSpan, 2 * kSpan, 2 * kSpan + 100,
        2 * kSpan + kBlocks * StateFile::kBlockSize - 1, 2 * kSpan + kBlocks * StateFile::kBlockSize,
        std::uint64_t{1} << 20, std::uint64_t{500} << 20, std::uint64_t{1} << 50}) {
    const auto blocks = StateFile::logBlocks(offset);
    const std::uint64_t from = std::min(kSpan, offset);
    const std::uint64_t to = offset - std::min(kSpan, offset);
    const std::uint64_t stretch = to > from ? to - from : 0;
    std::uint64_t covered = 0;
    std::uint64_t last = from;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto [start, end] = blocks[i];
      ASSERT_LE(start, end) << offset;
      ASSERT_GE(start, last) << offset << " block " << i;
      ASSERT_LE(end - start, StateFile::kBlockSize) << offset;
      last = end;
      covered += end - start;
      if (stretch > kBlocks * StateFile::kBlockSize) {
        // Block i inside part i of the stretch.
        EXPECT_GE(start, from + stretch / kBlocks * i) << offset << " block " << i;
        EXPECT_LE(end, from + stretch / kBlocks * (i + 1) + kBlocks) << offset << " block " << i;
      }
    }
    // With no stretch each block is the empty {from, from} and `to` may lie below `from`, hence
    // the larger of the two.
    ASSERT_LE(last, std::max(from, to)) << offset;
    // The blocks hold at most 131072 bytes, so with two spans of 65536 a check hashes no more than
    // 262144 bytes of a log.
    EXPECT_EQ(covered, std::min(stretch, kBlocks * StateFile::kBlockSize)) << offset;
  }
}

// A state may be as large as the fixed part and so much per byte of the
// log read; past the whole bound, never larger.
TEST(StateFile, SizeBoundedByTheLogRead) {
  EXPECT_EQ(StateFile::maxSizeFor(0), StateFile::kFixedSize);
  EXPECT_EQ(StateFile::maxSizeFor(1000), StateFile::kFixedSize + 1000 * StateFile::kSizePerLogByte);
  EXPECT_EQ(StateFile::maxSizeFor(std::uint64_t{1} << 40), StateFile::kMaxSize);
  // Multiplied by 32 this value would wrap; maxSizeFor() compares before it multiplies.
  EXPECT_EQ(StateFile::maxSizeFor(UINT64_MAX), StateFile::kMaxSize);
}

}  // namespace
}  // namespace talmor
