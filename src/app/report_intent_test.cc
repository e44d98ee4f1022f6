#include "app/report_intent.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/hash64.h"
#include "platform/record_coding.h"
#include "support/mailer_directory.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// A report of a header (its fourth line at 10), lines up to the resume
// point at 200, and an end after it.
const std::string kHeader = "HEADER...\n Produced on: OLD\r\n";
std::string oldReport() {
  std::string report = kHeader + std::string(200 - kHeader.size(), 'a') + "the old end\r\n";
  return report;
}
constexpr std::uint64_t kLineAt = 10;
constexpr std::uint64_t kLineLength = 17;  // " Produced on: OLD"
constexpr std::uint64_t kResumeAt = 200;

std::string recordFor(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::string bytes;
  EXPECT_TRUE(ReportIntent::make(fd, kResumeAt, kLineAt, kLineLength, bytes));
  ::close(fd);
  return bytes;
}

// What a run changing the report in place leaves at any point: cut at the
// resume point, its header line rewritten, some of its lines appended.
void changeInPlace(const std::string& path, const std::string& appended) {
  std::string report = readWholeFile(path).substr(0, kResumeAt);
  report.replace(kLineAt, kLineLength, " Produced on: NEW");
  std::filesystem::resize_file(path, 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  const std::string bytes = report + appended;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(ReportIntent, NameBesideTheState) {
  EXPECT_EQ(ReportIntent::nameFor("/srv/fd/TALMOR.STA"), "/srv/fd/TALMOR.STJ");
  EXPECT_EQ(ReportIntent::nameFor("/tmp/old.sta"), "/tmp/old.stj");
}

// Whatever the run had appended, undoing gives the old report byte for
// byte, and undoing again changes nothing.
TEST(ReportIntent, UndoGivesTheOldReportBack) {
  for (const std::string& appended : {std::string(), std::string("new"), std::string(100000, 'n')}) {
    MailerDirectory d;
    const std::string path = d.file("TALMOR.LOG");
    writeWholeFile(path, oldReport());
    const std::string record = recordFor(path);
    changeInPlace(path, appended);
    EXPECT_EQ(ReportIntent::apply(record, path), ReportIntent::Undo::Undone) << appended.size();
    EXPECT_EQ(readWholeFile(path), oldReport()) << appended.size();
    EXPECT_EQ(ReportIntent::apply(record, path), ReportIntent::Undo::Undone);
    EXPECT_EQ(readWholeFile(path), oldReport());
    // From the file: undone and the record gone.
    changeInPlace(path, appended);
    writeWholeFile(d.file("TALMOR.STJ"), record);
    EXPECT_EQ(ReportIntent::undo(d.file("TALMOR.STJ"), path), ReportIntent::Undo::Undone);
    EXPECT_EQ(readWholeFile(path), oldReport());
    EXPECT_FALSE(std::filesystem::exists(d.file("TALMOR.STJ")));
  }
}

// A record that is not of the report as it stands changes nothing in it:
// a report replaced whole since, one whose part before the resume point
// changed, one cut before it, one that is a link or has another name too.
TEST(ReportIntent, AStaleRecordLeavesTheReportAlone) {
  const struct {
    const char* what;
    void (*change)(const MailerDirectory& d, const std::string& path);
  } cases[] = {
      {"replaced whole",
       [](const MailerDirectory& d, const std::string& path) {
         writeWholeFile(d.file("NEW"), readWholeFile(path));
         std::filesystem::rename(d.file("NEW"), path);
       }},
      {"changed before the resume point",
       [](const MailerDirectory&, const std::string& path) {
         std::string report = readWholeFile(path);
         report[kResumeAt - 1] = 'X';
         writeWholeFile(path, report);
       }},
      {"cut before the resume point",
       [](const MailerDirectory&, const std::string& path) {
         std::filesystem::resize_file(path, kResumeAt - 1);
       }},
      {"a link to the report",
       [](const MailerDirectory& d, const std::string& path) {
         std::filesystem::rename(path, d.file("REAL"));
         std::filesystem::create_symlink(d.file("REAL"), path);
       }},
      {"a second name",
       [](const MailerDirectory& d, const std::string& path) {
         std::filesystem::create_hard_link(path, d.file("OTHER"));
       }},
  };
  for (const auto& c : cases) {
    MailerDirectory d;
    const std::string path = d.file("TALMOR.LOG");
    writeWholeFile(path, oldReport());
    const std::string record = recordFor(path);
    changeInPlace(path, "new lines");
    c.change(d, path);
    const std::string before = readWholeFile(path);
    writeWholeFile(d.file("TALMOR.STJ"), record);
    EXPECT_EQ(ReportIntent::undo(d.file("TALMOR.STJ"), path), ReportIntent::Undo::Stale) << c.what;
    EXPECT_EQ(readWholeFile(path), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(d.file("TALMOR.STJ"))) << c.what;
  }
}

// Bytes that are no record (damaged, cut, another file at the name) are
// not applied and not removed; values out of range in a record signed
// again are no record either.
TEST(ReportIntent, WhatIsNoRecordIsLeftAlone) {
  MailerDirectory d;
  const std::string path = d.file("TALMOR.LOG");
  writeWholeFile(path, oldReport());
  const std::string record = recordFor(path);
  changeInPlace(path, "new lines");
  const std::string changed = readWholeFile(path);
  std::string damaged = record;
  damaged[40] ^= 1;
  // The header line's offset past the resume point, signed again.
  std::string body = record.substr(0, record.size() - 8);
  const std::size_t lineAtField = 16 + 4 + 8 + 4 + 4 * 8;
  body[lineAtField] = static_cast<char>(kResumeAt + 1);
  std::string resigned = body;
  RecordWriter(resigned).u64(hash64(body));
  for (const std::string& bytes :
       {damaged, record.substr(0, record.size() - 1), std::string("FD.LOG lines\r\n"), resigned}) {
    writeWholeFile(d.file("TALMOR.STJ"), bytes);
    EXPECT_EQ(ReportIntent::undo(d.file("TALMOR.STJ"), path), ReportIntent::Undo::None);
    EXPECT_EQ(readWholeFile(path), changed);
    EXPECT_EQ(readWholeFile(d.file("TALMOR.STJ")), bytes);
  }
  // A report whose end is longer than a record holds gets none.
  writeWholeFile(path, oldReport() + std::string(ReportIntent::kMaxEnd, 'e'));
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::string bytes;
  EXPECT_FALSE(ReportIntent::make(fd, kResumeAt, kLineAt, kLineLength, bytes));
  ::close(fd);
}

}  // namespace
}  // namespace talmor
