// InputFile: the mailer log, read once from start to end in blocks of
// bufferSize bytes. A line ends at CR LF, LF, or a CR not followed by LF; the
// line end is not part of the text; a last line without a line end is still a
// line; a Ctrl-Z that is the very last byte of the file is not text.
//
// Lines are handed out as views into the blocks, so reading copies nothing;
// a view lasts until the next refill (see answersFromBuffer), and at least
// kMaskReach readable bytes follow it (see byte_mask.h). At a refill the
// unfinished line moves in front of the next block; one longer than
// kCarryRoom is gathered with the block in a buffer of its own, which grows
// only for such lines.
//
// A regular file is read a few blocks ahead on a thread of its own (see
// read_ahead.h); a FIFO, pipe or device is read when the bytes are needed.
// Where the read-ahead finds the end of the file the reading goes on
// here, so that lines added to a growing log before it is taken to be at
// its end are still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/open_files.h"

namespace talmor {

class ReadAhead;

class InputFile {
 public:
  static constexpr std::size_t kDefaultBufferSize = 1 << 18;
  static constexpr std::size_t kCarryRoom = 4096;

  // Blocks of bufferSize bytes (at least 1); the carry room is no larger.
  explicit InputFile(std::size_t bufferSize = kDefaultBufferSize);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens for reading. Throws Failure (53 missing, 76 directory missing...).
  // A regular file is read from byte `from` on (a position() saved
  // earlier); other kinds of file from their start.
  void open(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t from = 0);
  // Chooses where a regular file is read from: gets the open file's
  // descriptor and size, returns the byte to read from (a line start).
  using StartChooser = std::function<std::uint64_t(int fd, std::uint64_t size)>;
  // Opens as above, a regular file read from the byte that `choose` gives
  // (not called for other kinds of file). Whatever it throws closes the
  // file and passes through.
  void open(std::string_view dosPath, OpenFiles& openFiles, const StartChooser& choose);
  // Reads the regular file open at `fd` (which stays the caller's, open
  // while this reads it) from byte `from` on, by reads at a position of
  // their own, so that several readings can share the descriptor; no
  // thread reads ahead. With `openFiles` the file counts among the open
  // files while this reads it. Throws std::bad_alloc only.
  void openShared(int fd, OpenFiles* openFiles, std::uint64_t from);
  // The regular file open here read from now on as openShared() reads it,
  // from byte `position` on (a line start), the descriptor still this
  // file's own. Throws nothing.
  void shareFrom(std::uint64_t position);
  // A file read as openShared() reads it, read on from byte `position` (a
  // line start), as if opened there. Throws nothing.
  void restartAt(std::uint64_t position);
  bool isOpen() const { return fd_ >= 0; }
  bool isRegular() const { return regular_; }
  // The open file itself (for reads that do not move its offset).
  int descriptor() const { return fd_; }
  // The bytes of the file before the first one not yet handed out in a
  // line (a dropped last Ctrl-Z is not handed out).
  std::uint64_t position() const { return fetched_ - droppedCtrlZ_ - (end_ - begin_); }
  // True when no further line can be read. May refill the buffer; throws
  // Failure on a read error. Waits for input on a FIFO or pipe; a signal
  // that ends the run (see platform/signals.h) ends the wait with Aborted.
  bool atEnd() {
    if (answersFromBuffer()) return begin_ == end_;
    return atEndReading();
  }
  // True when atEnd() can answer from what the buffer holds. Otherwise it
  // reads, and the last line handed out is no longer valid afterwards.
  bool answersFromBuffer() const {
    const std::size_t size = end_ - begin_;
    // A lone Ctrl-Z may be the last byte of the file, which is not text.
    return size > 1 || eof_ || fd_ < 0 || (size == 1 && text_[begin_] != kCtrlZ);
  }
  // The next line, without its line end. Call only when !atEnd(). The view
  // stays valid up to the next call of nextLine(), or of atEnd() when
  // answersFromBuffer() is false. Throws as atEnd() does, Aborted when a
  // stop signal has come and the line needs more bytes, and Failure{14}
  // (out of string space) for a line of more than 16 MiB unless such
  // lines are skipped (below).
  std::string_view nextLine();
  // With `skip`, a line of more than kMaxLineLength ends nothing: its
  // bytes are read past up to its line end without being kept, and
  // nextLine() gives an empty view for it, with lastLineOverlong() true
  // until the next line. Kept across open() and close().
  void skipOverlongLines(bool skip) { skipOverlong_ = skip; }
  bool lastLineOverlong() const { return overlong_; }
  // Whether every byte read so far has been handed out (the last line
  // handed out may then have ended at the end of the file).
  bool drained() const { return begin_ == end_; }
  // The first byte of the next line. Call only when atEnd() has just
  // answered false.
  char nextByte() const { return text_[begin_]; }
  // Makes `line`, the view that the last nextLine() returned, the next
  // line again (as long as nothing was read since).
  void putBack(std::string_view line) { begin_ = static_cast<std::size_t>(line.data() - text_); }
  // After nextLine() threw: the bytes of the line read so far, without a
  // CR that waited for the byte after it, and no more than kMaxLineLength.
  std::string_view partialLine() const;
  void close();

  // A longer line is no log line but damage (a run of zeros, a binary file
  // without line ends); it ends the run before it takes all memory.
  static constexpr std::size_t kMaxLineLength = std::size_t{16} << 20;

 private:
  static constexpr char kCtrlZ = 26;
  // One that lines are taken from, the others read into ahead of it.
  static constexpr int kBlocks = 4;

  struct Block {
    char* data;
    std::size_t size;  // 0 at the end of the file
  };

  // Both opens: `from` when `choose` is null.
  void openFrom(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t from,
                const StartChooser* choose);
  // atEnd() when the buffer cannot answer: reads until it can.
  bool atEndReading();
  // Puts the next block after the unread bytes. At the end of the file it
  // notes eof_ and drops a Ctrl-Z that is the last byte.
  void readMore();
  // The next bytes of the file, in a block that text_ does not lie in.
  // Throws Failure on a read error, Aborted on a signal while waiting.
  Block fetch();
  void waitForInput();
  // A block that lines are no longer taken from, for reading into again.
  void release(char* block);

  std::size_t blockSize_;
  std::size_t carryRoom_;  // room in front of every block
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  OpenFiles* openFiles_ = nullptr;
  // kBlocks blocks, each carryRoom_ + blockSize_ + kMaskReach bytes.
  std::unique_ptr<char[]> storage_;
  char* blocks_[kBlocks] = {};  // where each block's bytes start
  char* current_ = nullptr;     // the block text_ lies in; null for long_
  std::vector<char> long_;      // a line longer than the carry room
  const char* text_ = nullptr;  // the bytes lines are taken from
  std::size_t begin_ = 0;       // first unread byte of text_
  std::size_t end_ = 0;         // end of the bytes read
  bool eof_ = false;
  bool regular_ = true;
  bool shared_ = false;  // read by pread, at a position of its own
  bool ownsDescriptor_ = true;
  std::uint64_t fetched_ = 0;  // file bytes before text_ + end_, with a dropped Ctrl-Z
  // The bytes the next read of a shared reading asks for.
  static constexpr std::size_t kFirstSharedRead = std::size_t{16} << 10;
  std::size_t sharedRead_ = 0;
  std::uint64_t droppedCtrlZ_ = 0;
  bool skipOverlong_ = false;
  bool overlong_ = false;  // the line read (or being read) is past kMaxLineLength
  std::unique_ptr<ReadAhead> ahead_;  // while a regular file is read ahead
};

}  // namespace talmor
