/*
 * Runs KeyReader on a pipe instead of a terminal, so a test decides which bytes are waiting and
 * when the input ends. Keys taken with poll or wait are then compared in order.
 */
#include "platform/key_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace talmor {
namespace {

class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(::pipe(fds_), 0);
  }
  ~Pipe() {
    ::close(fds_[0]);
    closeWriteEnd();
  }
  int readEnd() const { return fds_[0]; }
  void send(std::string_view bytes) {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void closeWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    // Keeps the destructor from closing the same descriptor number twice.
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(KeyReader, PollTakesOneKeyAtATimeAndNeverWaitsForOne) {
  Pipe pipe;
  KeyReader keys(pipe.readEnd());
  EXPECT_EQ(keys.poll(), kNoKey);
  pipe.send("p\x1B[A\x1B[15~b\x1B");
  std::vector<int> got;
  for (int key = keys.poll(); key != kNoKey; key = keys.poll()) got.push_back(key);
  // Nothing follows the last Esc byte, so poll returns it as kEscape once the 50 ms wait runs out.
  EXPECT_EQ(got, (std::vector<int>{'p', kSpecialKey, kSpecialKey, 'b', kEscape}));
}

TEST(KeyReader, SequenceCutByTheBufferIsStillOneKey) {
  Pipe pipe;
  KeyReader keys(pipe.readEnd());
  // The first read takes 64 bytes and ends inside the sequence.
  pipe.send(std::string(62, 'a') + "\x1B[1;5Cq");
  int plain = 0;
  int key = keys.poll();
  // After 62 letters the buffer holds just ESC [, so the next poll reads the remaining 5 bytes and
  // decodes 6 as one key.
  for (; key == 'a'; key = keys.poll()) ++plain;
  EXPECT_EQ(plain, 62);
  EXPECT_EQ(key, kSpecialKey);
  EXPECT_EQ(keys.poll(), 'q');
  EXPECT_EQ(keys.poll(), kNoKey);
}

TEST(KeyReader, WaitReturnsTheKeyOrEscapeWhenInputEnds) {
  Pipe pipe;
  KeyReader keys(pipe.readEnd());
  pipe.send("x");
  EXPECT_EQ(keys.wait(nullptr), 'x');
  pipe.closeWriteEnd();
  EXPECT_EQ(keys.wait(nullptr), kEscape);
  EXPECT_EQ(keys.poll(), kNoKey);
}

}  // namespace
}  // namespace talmor
