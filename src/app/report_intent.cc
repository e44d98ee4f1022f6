/*
 * Keeps what is needed to take back a change to the report's tail and header line. make() packs
 * the old bytes, the file's identity and a hash of the stretch before the resume point into a
 * record; it has to run before the change, while those bytes are still in the file. undo() reads a
 * stored record and hands it to apply(), which writes the old bytes back only if the report is
 * still the same file with that stretch unchanged.
 */
#include "app/report_intent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/field_list.h"
#include "platform/hash64.h"
#include "platform/product_texts.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/whole_file.h"

namespace talmor {
namespace {

constexpr std::string_view kMark("TALMOR INTENT\r\n\x1A\n", 16);
// decode() accepts this number only, so a change to the layout of Values needs a new one.
constexpr std::uint32_t kFormat = 1;
// The record holds the end and the header line, and a few values.
constexpr std::uint64_t kMaxRecord = ReportIntent::kMaxEnd + 2 * ReportIntent::kGuardSpan;

// Closes the report on every return path of apply(). The descriptor given to make() is not wrapped
// and stays the caller's.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// pwrite may write less than asked, so the loop goes on from what is done. An interrupted call is
// repeated, and a result of 0 counts as failure, which keeps the loop from running forever.
bool writeAt(int fd, std::uint64_t at, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Where the hashed stretch before the resume point starts: after the
// header line's end, which the change rewrites.
std::uint64_t guardFrom(std::uint64_t resumeAt, std::uint64_t lineAt, std::uint64_t lineLength) {
  // The inner min keeps the unsigned subtraction from wrapping near the start of the file. If the
  // span were 4096, a line of 60 bytes at 100 and a resume point of 10000 would give max(162,
  // 5904) = 5904; a resume point of 300 would give max(162, 0) = 162.
  return std::max(lineAt + lineLength + 2, resumeAt - std::min(ReportIntent::kGuardSpan, resumeAt));
}

// The record's values: the report's file (device and inode), the resume
// point, the hash of the stretch before it, the header line's place and
// text, and the report's end from the resume point on.
struct Values {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t resumeAt = 0;
  std::uint64_t guardHash = 0;
  std::uint64_t lineAt = 0;
  // Held without its two-byte line end.
  std::string line;
  // Empty when the resume point was the end of the file; apply() then only cuts the report back to
  // that length.
  std::string end;

  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("device", s.device, field::Any{});
    v("inode", s.inode, field::Any{});
    v("resume_at", s.resumeAt, field::Any{});
    v("guard_hash", s.guardHash, field::Any{});
    v("line_at", s.lineAt, field::Any{});
    v("line", s.line, field::Text{.most = ReportIntent::kGuardSpan});
    v("end", s.end, field::Text{.most = ReportIntent::kMaxEnd});
  }
  // The header line lies before the resume point, its line end too.
  bool consistent() const { return lineAt <= resumeAt && line.size() + 2 <= resumeAt - lineAt; }
};

bool decode(std::string_view bytes, Values& v) {
  // The size test comes first, so that taking 8 from the size below cannot wrap.
  if (bytes.size() < kMark.size() + 8 || bytes.substr(0, kMark.size()) != kMark) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  RecordReader sum(bytes.substr(body.size()));
  // The last 8 bytes are the hash of everything before them, the mark included, so a cut or
  // altered record fails here before any value is read.
  if (sum.u64() != hash64(body)) return false;
  RecordReader in(body.substr(kMark.size()));
  if (in.u32() != kFormat || in.text() != kVersionText) return false;
  FieldReader(in, FieldLimits{}).record(v);
  return in.ok() && in.atEnd();
}

}  // namespace

std::string ReportIntent::nameFor(const std::string& stateHostPath) {
  std::string name = stateHostPath;
  if (name.empty()) return name;
  // Only the last character changes, so the name stays in the same directory: LOG.TLA becomes
  // LOG.TLJ.
  name.back() = name.back() == 'a' ? 'j' : 'J';
  return name;
}

bool ReportIntent::make(int reportFd, std::uint64_t resumeAt, std::uint64_t lineAt,
                        std::uint64_t lineLength, std::string& bytes) {
  bytes.clear();
  struct stat info;
  if (::fstat(reportFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  // The order matters, as the values are unsigned: each subtraction is reached only after the test
  // that keeps it from wrapping. With the line at 100 and the resume point at 500, a length of 398
  // just passes the last test and 399 does not.
  if (resumeAt > size || size - resumeAt > kMaxEnd || lineAt > resumeAt ||
      lineLength > kGuardSpan || lineLength + 2 > resumeAt - lineAt) {
    return false;
  }
  Values v;
  v.device = static_cast<std::uint64_t>(info.st_dev);
  v.inode = static_cast<std::uint64_t>(info.st_ino);
  v.resumeAt = resumeAt;
  v.lineAt = lineAt;
  if (!readFileAt(reportFd, lineAt, lineLength, v.line) ||
      !readFileAt(reportFd, resumeAt, size - resumeAt, v.end) ||
      !hashFileRange(reportFd, guardFrom(resumeAt, lineAt, lineLength), resumeAt, v.guardHash)) {
    return false;
  }
  RecordWriter out(bytes);
  out.raw(kMark);
  out.u32(kFormat);
  out.text(kVersionText);
  FieldWriter(out).record(v);
  // The hash is computed before its own 8 bytes are appended, so it covers just what decode()
  // hashes.
  out.u64(hash64(bytes));
  return true;
}

ReportIntent::Undo ReportIntent::apply(std::string_view bytes, const std::string& reportHostPath) {
  Values v;
  if (!decode(bytes, v)) return Undo::None;
  const Descriptor report{
      ::open(reportHostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  // A missing report or a symbolic link in its place (ELOOP, from O_NOFOLLOW) makes the record
  // stale; other errors may pass, so they count as Failed and undo() keeps the record.
  if (report.fd < 0) return errno == ENOENT || errno == ELOOP ? Undo::Stale : Undo::Failed;
  struct stat info;
  if (::fstat(report.fd, &info) != 0) return Undo::Failed;
  std::uint64_t guard = 0;
  // Nothing has been written yet. Device and inode catch a report replaced under the same name,
  // and a second hard link is refused as well.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      static_cast<std::uint64_t>(info.st_dev) != v.device ||
      static_cast<std::uint64_t>(info.st_ino) != v.inode || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) < v.resumeAt ||
      !hashFileRange(report.fd, guardFrom(v.resumeAt, v.lineAt, v.line.size()), v.resumeAt,
                     guard) ||
      guard != v.guardHash) {
    return Undo::Stale;
  }
  // The end first, then the length, then the header line: each step may be
  // done again.
  if (!writeAt(report.fd, v.resumeAt, v.end) ||
      ::ftruncate(report.fd, static_cast<off_t>(v.resumeAt + v.end.size())) != 0 ||
      !writeAt(report.fd, v.lineAt, v.line)) {
    // A half-done undo can be repeated: the hashed stretch lies between the header line and the
    // resume point, and none of the three steps touches it, so the check above still passes.
    return Undo::Failed;
  }
  return Undo::Undone;
}

ReportIntent::Undo ReportIntent::undo(const std::string& intentHostPath,
                                      const std::string& reportHostPath) {
  std::string bytes;
  if (!readWholeFile(intentHostPath, kMaxRecord, bytes)) return Undo::None;
  const Undo result = apply(bytes, reportHostPath);
  // The record goes once it is used or can no longer apply. After Failed it stays for another try.
  if (result == Undo::Undone || result == Undo::Stale) removeFile(intentHostPath);
  return result;
}

}  // namespace talmor
