// The file layer: DOS-style paths mapped to the host, the buffered log
// reader and the buffered text writer. Every host error becomes a Failure
// with its code (see failureCodeForErrno); nothing is retried.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replacement.h"

namespace talmor {

class ReadAhead;
class WriteBehind;

// Maps a path built the DOS way to a host path: "\" and "/" both separate
// components; a component that does not exist under its exact name is
// matched without regard to case against the entries of its directory
// (exact name first, then the first match in byte order). Components that
// match nothing take their letters from typedPath, the same path in the
// user's spelling (ignored unless of the same length), so that a new file
// gets the name typed. Drive letters are kept.
std::string hostPath(std::string_view dosPath, std::string_view typedPath = {});

// The failure code for a host errno value (53, 76, 64, 75, 70, 61, 57, 67,
// 7, and 71 for a drive without its medium).
int failureCodeForErrno(int error);

// The files the program has open, by device and inode, and the places
// (directory and name) that new outputs are being written for, so that
// creating an output that is one of them fails with code 55 instead of
// destroying it.
class OpenFiles {
 public:
  void add(dev_t device, ino_t inode);
  void remove(dev_t device, ino_t inode);
  bool contains(dev_t device, ino_t inode) const;
  void addPlace(dev_t device, ino_t directory, const std::string& name);
  void removePlace(dev_t device, ino_t directory, const std::string& name);
  bool containsPlace(dev_t device, ino_t directory, const std::string& name) const;

 private:
  struct Id {
    dev_t device;
    ino_t inode;
  };
  struct Place {
    dev_t device;
    ino_t directory;
    std::string name;
  };
  std::vector<Id> ids_;
  std::vector<Place> places_;
};

// The mailer log, read once from start to end in blocks of bufferSize
// bytes. A line ends at CR LF, LF, or a CR not followed by LF; the line end
// is not part of the text; a last line without a line end is still a line;
// a Ctrl-Z that is the very last byte of the file is not text.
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
  // (out of string space) for a line of more than 16 MiB.
  std::string_view nextLine();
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
  std::uint64_t fetched_ = 0;  // file bytes before text_ + end_, with a dropped Ctrl-Z
  std::uint64_t droppedCtrlZ_ = 0;
  std::unique_ptr<ReadAhead> ahead_;  // while a regular file is read ahead
};

// A text or raw output file, written through a buffer. Text files get
// CR LF after every line (endLine); the ".ANS" file uses write only.
//
// An output is a new file that replaces the one at its name only when it
// is closed (see replacement.h): until then the name keeps what it had,
// and an output that is dropped (abandon(), a failed close(), or the
// object destroyed while open) leaves it so. No symbolic link at the name
// is followed: the link is replaced. Only a FIFO, socket or device at the
// name, a link to a FIFO or socket, and a link to a descriptor of this
// process (/dev/stdout, /proc/self/fd/N) are written directly, as there is
// no file of the name to replace.
//
// A regular file is written on a thread of its own (see write_behind.h):
// a full buffer is handed over and the next of kBuffers is filled
// meanwhile. The buffers together are larger than a core's cache: a
// buffer is filled again only once the writing thread's reads of it have
// left that thread's cache (taking the lines back from another core cost
// more than the thread saved). A write error there is reported at the
// next hand-over, flush or close. A FIFO, pipe or device is written here,
// so that a signal ends a write that waits. Once a write has failed, every
// later hand-over, flush and close fails with the same error until the
// file is closed.
class TextOutput {
 public:
  static constexpr std::size_t kBufferSize = 1 << 19;
  static constexpr std::size_t kBuffers = 8;

  TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  // Drops a file still open (see abandon()).
  ~TextOutput();

  // Starts the new file that is to replace the one at the name (a file
  // still open here is closed first, as closeQuietly() does). Throws
  // Failure (55 when the name is a file the program has open or the place
  // of another output being written, 76 for a missing directory, 75 for a
  // directory at the name, 70, 61, ...). Opening a FIFO, and writing to a
  // full pipe, wait; a signal that ends the run ends the wait with Aborted.
  // typedPath: the path in the user's spelling (see hostPath).
  void create(std::string_view dosPath, OpenFiles& openFiles,
              std::string_view typedPath = {});
  // Opens the existing regular file to go on writing at byte `keep`: the
  // file is cut there, and what is written comes after it. A link is not
  // followed. Throws Failure as create() does (and 53 when it is missing,
  // 75 when it is not a regular file).
  void extend(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t keep,
              std::string_view typedPath = {});
  // Puts `bytes` into the file at byte `at`, in place, before anything is
  // written after the kept part; at + size must lie within it. Throws
  // Failure on a write error.
  void overwrite(std::uint64_t at, std::string_view bytes);
  // Writes to the program's standard output instead of a file: to a copy of
  // its descriptor (closing leaves standard output open), from where it
  // stands, nothing emptied, the bytes written here. Throws Failure when the
  // descriptor cannot be copied (no standard output).
  void attachStandardOutput();
  bool isOpen() const { return fd_ >= 0; }
  // The bytes the file holds with what was written, buffered bytes
  // included (from 0 after create(), from `keep` after extend()).
  std::uint64_t size() const { return handed_ + used_; }
  // Appends to the buffer, writing it out when full (throws as flush()
  // does). Nothing happens while the file is not open.
  void write(std::string_view bytes) {
    // The report is built from many short pieces: the common case stays
    // inline. capacity_ is 0 while no file is open.
    if (bytes.size() <= capacity_ - used_) {
      if (!bytes.empty()) std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    writeThrough(bytes);
  }
  void endLine() { write("\r\n"); }
  void writeLine(std::string_view text) {
    write(text);
    endLine();
  }
  // Writes out the buffer, puts the file in place and closes; throws
  // Failure on a write error or when the file cannot be put in place,
  // after dropping it (the name keeps what it had).
  void close();
  // close() without reporting errors (used at the endings of a run).
  // Returns false when the file was dropped instead.
  bool closeQuietly();
  // Closes and drops the new file: the name keeps what it had. A file
  // written directly (FIFO, device) gets what was written, as far as it
  // can, and is closed.
  void abandon();
  // True when the last file was dropped rather than put in place.
  bool dropped() const { return dropped_; }
  // The host path of the name, as resolved by create().
  const std::string& hostName() const { return host_; }
  // The directory and the name within it (host paths).
  const std::string& hostDirectory() const { return directory_; }
  const std::string& fileName() const { return name_; }
  // True while a new file is written to replace the one at the name;
  // false for a file written directly.
  bool replacing() const { return replacement_.active(); }
  // True when the name had a file (or link) when create() was called.
  bool hadFile() const { return hadFile_; }
  // A path that reads the file as written so far (after flush()); the
  // name itself shows it only after close().
  std::string writtenSoFarPath() const;
  // Writes out what the buffer holds and waits until it is written; throws
  // Failure on a write error.
  void flush();
  // The host error (errno) behind the last Failure thrown; 0 if none.
  int lastError() const { return lastError_; }

 private:
  [[noreturn]] void fail(int error);
  // write() for bytes that do not fit the buffer's free room.
  void writeThrough(std::string_view bytes);
  // Hands the full buffer to the writing thread and takes the next one;
  // throws Failure when a write has failed.
  void handOver();
  // Writes bytes to the file here; throws as flush() does.
  void writeOut(const char* data, std::size_t size);
  // Opens a FIFO, socket or device at the name for writing.
  int openDirect(int& error);
  void release();

  int fd_ = -1;
  int lastError_ = 0;
  int writeError_ = 0;  // the errno of a failed write, until closed
  bool dropped_ = false;
  bool hadFile_ = false;
  std::string host_;
  std::string directory_;
  std::string name_;
  Replacement replacement_;  // active while a new file replaces the name
  dev_t device_ = 0;
  ino_t inode_ = 0;
  OpenFiles* openFiles_ = nullptr;
  std::unique_ptr<char[]> storage_;  // kBuffers buffers, kept for a next file
  char* buffer_ = nullptr;           // the one being filled
  std::size_t bufferIndex_ = 0;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t handed_ = 0;  // bytes no longer in the buffer: written or handed over
  std::unique_ptr<WriteBehind> behind_;  // while a regular file is written
};


}  // namespace talmor
