// GzLines: the lines of a gzip-compressed log (a rotated binkd log,
// binkd.2.gz), read through zlib. A line ends at LF (a CR before it is
// dropped); a last line without one is still a line. Lines are views into
// the reader's buffer, valid up to the next call, with at least 64
// readable bytes after them. A file that is not gzip data, or whose data
// is damaged or cut short, throws GzDamaged naming it. A line longer than
// InputFile::kMaxLineLength is read past without being kept: it comes out
// empty, with overlong() true.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

struct GzDamaged {
  std::string path;
  std::string reason;
};

class GzLines {
 public:
  GzLines() = default;
  GzLines(const GzLines&) = delete;
  GzLines& operator=(const GzLines&) = delete;
  ~GzLines();

  // Opens the file at the host path; throws GzDamaged when it cannot.
  void open(const std::string& hostPath);
  // The next line into `line`; false at the end. Throws GzDamaged.
  bool next(std::string_view& line);
  // Whether the line next() gave last was too long (and is given empty).
  bool overlong() const { return overlong_; }
  void close();

 private:
  bool fill();

  void* file_ = nullptr;  // gzFile
  std::string path_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool overlong_ = false;
};

}  // namespace talmor
