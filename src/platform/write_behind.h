// WriteBehind: writes a regular file on a thread of its own, so that the
// kernel's copy of the report into the page cache is off the thread that
// builds it. The writer hands over a full buffer and goes on filling
// another; the pieces are written in the order handed over.
//
// The first failed write is kept (waitUntilPending() returns it); nothing
// handed over after it is written, so the file never has a hole in it.
// Nothing here throws except the constructor (std::system_error when no
// thread can be started).
//
// A file that replaces a long one is written back to the disk when it is
// renamed onto it (ext4 and XFS do so, against losing both in a crash),
// which would hold up the rename for many milliseconds; with writeBack the
// thread starts that write-back as it goes, a stretch at a time, so that
// the rename has little left to do.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace talmor {

class WriteBehind {
 public:
  // Starts the thread for `fd`, which writes at most `maxPending` pieces
  // not yet written at a time; with `writeBack` it starts the file's
  // write-back to the disk as it goes. The handled stop signals are kept
  // off the thread.
  WriteBehind(int fd, std::size_t maxPending, bool writeBack);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Writes everything handed over, then ends the thread and joins it.
  ~WriteBehind();

  // Queues `size` bytes at `data`; they must stay as they are until
  // waitUntilPending() says they are written. No more than maxPending
  // pieces may be pending.
  void handOver(const char* data, std::size_t size);
  // Queues a gap: the file's offset moved on by `size` bytes, which others
  // write in place. Counts as a piece pending.
  void leaveRoom(std::size_t size);
  // Waits until no more than `count` pieces handed over are unwritten, and
  // returns the errno of the first failed write, 0 while none.
  int waitUntilPending(std::size_t count);

 private:
  struct Piece {
    const char* data;  // null for room left
    std::size_t size;
  };
  void writePieces(bool writeBack);

  const int fd_;
  std::mutex mutex_;
  std::condition_variable pieceQueued_;
  std::condition_variable pieceWritten_;
  std::vector<Piece> pending_;  // capacity reserved: no allocation later
  int error_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above is set
};

}  // namespace talmor
