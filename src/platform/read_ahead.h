// ReadAhead: reads a regular file on a thread of its own, ahead of the
// thread that takes the bytes, so that the kernel's copy of the
// file into the blocks is off the thread that analyses the log.
//
// The blocks belong to the caller; ReadAhead fills them in turn and hands
// them over in file order. A taken block is the taker's until it gives it
// back; the thread reads into it only after that. The thread ends at the
// end of the file or at a read error; the taker learns of it from the last
// block handed over (see Filled). Nothing here throws except the
// constructor (std::system_error when no thread can be started).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace talmor {

class ReadAhead {
 public:
  struct Filled {
    char* data;        // the block
    std::size_t size;  // bytes read into it; 0 at the end of the file
    int error;         // errno of a failed read, else 0
    // The thread has ended: nothing more comes from this ReadAhead.
    bool last() const { return size == 0 || error != 0; }
  };

  // Starts reading `fd` from its present offset into `blocks`, each
  // blockSize bytes, in the order given. The handled stop signals are kept
  // off the thread, so that they reach the thread that waits for keys.
  ReadAhead(int fd, std::span<char* const> blocks, std::size_t blockSize);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Ends the thread (after the read it is in, if any) and joins it.
  ~ReadAhead();

  // The next block in file order; waits until it is read. Call no more
  // once a block that is last() has been taken.
  Filled take();
  // Hands back a block taken before, for the thread to read into again.
  void giveBack(char* block);

 private:
  void readBlocks();

  const int fd_;
  const std::size_t blockSize_;
  std::mutex mutex_;
  std::condition_variable blockFree_;
  std::condition_variable blockFilled_;
  // Both hold at most as many entries as there are blocks (capacity
  // reserved up front: no allocation while reading).
  std::vector<char*> free_;
  std::vector<Filled> filled_;
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above is set
};

}  // namespace talmor
