// KeyReader: keys from the terminal's input, read without echo by whoever
// set the terminal up, decoded by decodeKey.
#pragma once

#include <signal.h>

#include <cstddef>

namespace talmor {

class KeyReader {
 public:
  explicit KeyReader(int fd) : fd_(fd) {}

  // The next key if one is waiting, else kNoKey. Does not wait, except for
  // a moment after an Esc byte to see whether a sequence follows.
  int poll();
  // Waits for the next key. Returns kNoKey when a signal let in by
  // `waitMask` interrupts the wait (nullptr: the current mask), kEscape
  // when the input has ended (no keyboard any more).
  int wait(const sigset_t* waitMask);

 private:
  // Appends what the input holds, waiting up to timeoutMs (-1: no limit)
  // for it. False when nothing came (time out, signal, end of input).
  bool readMore(int timeoutMs, const sigset_t* waitMask);
  // Decodes the first key of the buffer (kNoKey when it is empty).
  int take();

  int fd_;
  char buffer_[64];
  std::size_t size_ = 0;
  bool ended_ = false;
};

}  // namespace talmor
