// TextOutput: a text or raw output file, written through a buffer. Text files
// get CR LF after every line (endLine); the ".ANS" file uses write only.
//
// An output is a new file that replaces the one at its name only when it
// is closed (see replacement.h): until then the name keeps what it had,
// and an output that is dropped (abandon(), a failed close(), or the
// object destroyed while open) leaves it so. No symbolic link at the name
// is followed: the link is replaced. Only a FIFO, socket or device at the
// name (a character device such as /dev/null) and a link to a descriptor
// of this process (/dev/stdout, /proc/self/fd/N) are written directly, as
// there is no file of the name to replace; nothing of that kind is waited
// for at its open. A FIFO, socket or block device at the name or behind a
// link of it is refused (failure 75), unless it is the process's own
// standard output or error, or reached as a descriptor of this process.
// A regular file (not a link, no other name) in a directory where this
// user may make no new file, when the user may write the file, is emptied
// and written in place, and a run that does not complete leaves it with
// what was written; a file of more names is never written in place.
//
// A regular file is written on a thread of its own (see write_behind.h):
// a full buffer is handed over and the next of kBuffers is filled
// meanwhile. The buffers together are larger than a core's cache: a
// buffer is filled again only once the writing thread's reads of it have
// left that thread's cache (taking the lines back from another core cost
// more than the thread saved). A write error there is reported at the
// next hand-over, flush or close. A FIFO, pipe or device is written here,
// so that a signal ends a write that waits; once a stop signal has come,
// only what the file takes without a wait is written (then Aborted, also
// from a flush or close). Once a write has failed, every
// later hand-over, flush and close fails with the same error until the
// file is closed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/open_files.h"
#include "platform/replacement.h"

namespace talmor {

class WriteBehind;

// Bytes written to memory by a TextOutput (attachMemory), with their room,
// which stays for the next time: the first `size` of `capacity`.
struct TextBytes {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;

  std::string_view part(std::size_t from, std::size_t to) const {
    return {bytes.get() + from, to - from};
  }
};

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
  // 75 when it is not a regular file, 70 when it has more than one name).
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
  // As attachStandardOutput(), to a copy of the descriptor `fd`. Throws
  // Failure when it cannot be copied.
  void attachCopyOf(int fd);
  // Writes into `sink` from its start instead of to a file: its size is
  // what was written once the output is flushed or closed (abandoned: 0),
  // its room grown as the bytes need. A write throws std::bad_alloc when
  // there is no room, nothing else; the output is then to be abandoned.
  void attachMemory(TextBytes& sink);
  // Whether room can be left in the file for bytes written in place by
  // others (leaveRoom): it is a regular file.
  bool takesRoom() const;
  // Leaves the next `size` bytes of the file for writeInPlace() and goes on
  // writing after them; returns the byte where they begin. Throws as
  // flush() does, and Failure when the file cannot be moved on.
  std::uint64_t leaveRoom(std::uint64_t size);
  // Puts `bytes` at byte `at` of room left by leaveRoom(). May be called on
  // any thread while the file is open, and while this one writes on.
  // Returns 0, or the host error of a write that failed.
  int writeInPlace(std::uint64_t at, std::string_view bytes) const;
  // Ends in the failure a write of this file with host error `error` ends
  // in (a failed writeInPlace()). Throws Failure.
  [[noreturn]] void failInPlace(int error);
  // True while the file may be written (not after finishWriting()).
  bool isOpen() const { return (fd_ >= 0 || memory_ != nullptr) && !finished_; }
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
  // Writes out the buffer, puts the file in place and closes
  // (finishWriting(), then putInPlace()); throws Failure on a write error
  // or when the file cannot be put in place, after dropping it (the name
  // keeps what it had).
  void close();
  // The first half of close(): writes out the buffer and gives a new file
  // its temporary name, but leaves the name as it was until putInPlace()
  // (awaitingPlace() is true until then, isOpen() false). Throws Failure
  // on a write error, or when the new file cannot be named (a full
  // directory), after dropping it. A file written directly or in place is
  // closed: nothing is left to put in place (Failure when closing fails).
  void finishWriting();
  // True while a finished new file waits to be put in place.
  bool awaitingPlace() const { return finished_ && !replacement_.placed(); }
  // The second half of close(): putInPlaceKeepingOld(), then letOldGo().
  // Returns 0 (also when nothing waits), or the errno: of the rename (the
  // file dropped, dropped() true, the name as it was), or of the closing
  // after it (the file in place). Never throws.
  int putInPlace();
  // Renames the finished new file onto the name, and nothing else that can
  // fail, keeping what stood there for putBack() (see replacement.h).
  // Returns 0 (also when nothing waits), or the errno of the rename: the
  // file is then dropped and the name keeps what it had. Never throws.
  int putInPlaceKeepingOld();
  // Undoes putInPlaceKeepingOld() (or drops a finished file not yet in
  // place): the name gets what it had again, and the file is dropped.
  // Never throws.
  void putBack();
  // After putInPlaceKeepingOld(): lets what stood at the name go and
  // closes the file, which stays in place. Returns 0, or the errno of the
  // closing. Never throws.
  int letOldGo();
  // close() without reporting errors (used at the endings of a run).
  // Returns false when the file was dropped instead.
  bool closeQuietly();
  // Closes and drops the new file, or the finished one awaiting its place
  // (or put in place but not settled: putBack()): the name keeps what it
  // had. A file written directly (FIFO, device)
  // gets what was written, as far as it can, and is closed.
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
  // What went wrong, for a line to the user: the host error's text, or
  // why the file at the name was refused ("a FIFO is not written to").
  std::string lastErrorText() const;
  // The permission bits the files that later create() calls make may have
  // at most (0777: as the umask, or the replaced file, gives them). Files
  // written directly or in place keep theirs.
  void limitPermissions(mode_t allowed) { permissions_ = allowed & 0777; }

 private:
  [[noreturn]] void fail(int error);
  // write() for bytes that do not fit the buffer's free room.
  void writeThrough(std::string_view bytes);
  // Hands the full buffer to the writing thread and takes the next one;
  // throws Failure when a write has failed.
  void handOver();
  // Writes bytes to the file here; throws as flush() does.
  void writeOut(const char* data, std::size_t size);
  // Opens a device or a descriptor of this process at the name for
  // writing, without waiting; -1 and the errno when it cannot, or when it
  // turns out to be a file that is refused (refusal_ set).
  int openDirect(int& error);
  // Why a file like `info` is not written to, or null when it may be
  // (ownDescriptor: reached as a descriptor of this process).
  static const char* refusalFor(const struct stat& info, bool ownDescriptor);
  // Takes the opened file `fd` (described by `info`) as the one written,
  // noted among the open files, with `written` bytes already in it and the
  // buffers empty.
  void adopt(int fd, const struct stat& info, OpenFiles& openFiles, std::uint64_t written);
  void release();
  // Ends writing to memory; the sink keeps its bytes and size.
  void leaveMemory();

  int fd_ = -1;
  int lastError_ = 0;
  int writeError_ = 0;  // the errno of a failed write, until closed
  bool dropped_ = false;
  bool finished_ = false;  // written, named, open, and not yet in place
  bool writeBackAtEnd_ = false;  // its write-back started once it is written
  bool hadFile_ = false;
  bool ownDescriptor_ = false;        // the name leads to a descriptor of this process
  const char* refusal_ = nullptr;     // why the last create() refused the file at the name
  mode_t permissions_ = 0777;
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
  TextBytes* memory_ = nullptr;  // written to instead of a file: its bytes are the buffer
};

}  // namespace talmor
