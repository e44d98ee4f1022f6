#include "binkd/gz_lines.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"

namespace talmor {
namespace {

constexpr std::size_t kChunk = 1 << 18;
constexpr std::size_t kPadding = 128;

}  // namespace

GzLines::~GzLines() { close(); }

void GzLines::open(const std::string& hostPath) {
  close();
  path_ = hostPath;
  file_ = gzopen(hostPath.c_str(), "rb");
  if (file_ == nullptr) throw GzDamaged{hostPath, std::strerror(errno)};
  // gzip data only: a plain file under a .gz name is damage here.
  if (gzdirect(static_cast<gzFile>(file_)) != 0) {
    close();
    throw GzDamaged{hostPath, "not gzip data"};
  }
  buffer_.assign(kChunk + kPadding, '\0');
  begin_ = end_ = 0;
  eof_ = false;
}

bool GzLines::fill() {
  if (eof_) return false;
  // The unfinished line to the front, then more after it.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (buffer_.size() - end_ < kChunk / 2 + kPadding) buffer_.resize(buffer_.size() * 2);
  const unsigned room = static_cast<unsigned>(buffer_.size() - end_ - kPadding);
  const int got = gzread(static_cast<gzFile>(file_), buffer_.data() + end_, room);
  if (got < 0) {
    int code = 0;
    const char* message = gzerror(static_cast<gzFile>(file_), &code);
    throw GzDamaged{path_, message != nullptr ? message : "read error"};
  }
  if (got == 0) {
    eof_ = true;
    int code = Z_OK;
    const char* message = gzerror(static_cast<gzFile>(file_), &code);
    // Data cut short ends without its trailer.
    if (code != Z_OK || !gzeof(static_cast<gzFile>(file_))) {
      throw GzDamaged{path_, message != nullptr && code != Z_OK ? message : "unexpected end of file"};
    }
    return false;
  }
  end_ += static_cast<std::size_t>(got);
  return true;
}

bool GzLines::next(std::string_view& line) {
  overlong_ = false;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start, '\n', end_ - begin_);
    if (newline != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
      begin_ += length + 1;
      if (length > 0 && start[length - 1] == '\r') --length;
      line = std::string_view(start, overlong_ ? 0 : length);
      return true;
    }
    // A line longer than a log line can be is damage (a run of zeros,
    // binary data without line ends): its bytes are dropped as they come,
    // so that it takes no more memory than that.
    if (end_ - begin_ > InputFile::kMaxLineLength) {
      overlong_ = true;
      begin_ = end_;
    }
    if (!fill()) {
      if (overlong_) {
        begin_ = end_;
        line = std::string_view(buffer_.data() + begin_, 0);
        return true;
      }
      if (begin_ == end_) return false;
      std::size_t length = end_ - begin_;
      const char* last = buffer_.data() + begin_;
      begin_ = end_;
      if (length > 0 && last[length - 1] == '\r') --length;
      line = std::string_view(last, length);
      return true;
    }
  }
}

void GzLines::close() {
  if (file_ != nullptr) {
    gzclose(static_cast<gzFile>(file_));
    file_ = nullptr;
  }
}

}  // namespace talmor
