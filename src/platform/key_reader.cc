#include "platform/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/keys.h"
#include "platform/key_decoder.h"

namespace talmor {
namespace {

// How long the rest of an escape sequence may take to arrive after its
// Esc byte; after that the Esc stands alone.
constexpr int kSequenceWaitMs = 50;

}  // namespace

bool KeyReader::readMore(int timeoutMs, const sigset_t* waitMask) {
  if (ended_ || size_ == sizeof buffer_) return false;
  pollfd input{fd_, POLLIN, 0};
  timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  const int ready = ::ppoll(&input, 1, timeoutMs < 0 ? nullptr : &limit, waitMask);
  if (ready <= 0) return false;
  const ssize_t n = ::read(fd_, buffer_ + size_, sizeof buffer_ - size_);
  if (n > 0) {
    size_ += static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
  return false;
}

int KeyReader::take() {
  DecodedKey decoded = decodeKey(std::string_view(buffer_, size_), false);
  if (decoded.length == 0 && size_ > 0) {
    // The start of a sequence: give the rest a moment to arrive.
    while (decoded.length == 0 && readMore(kSequenceWaitMs, nullptr)) {
      decoded = decodeKey(std::string_view(buffer_, size_), false);
    }
    if (decoded.length == 0) {
      decoded = decodeKey(std::string_view(buffer_, size_), true);
    }
  }
  if (decoded.length == 0) return kNoKey;
  std::memmove(buffer_, buffer_ + decoded.length, size_ - decoded.length);
  size_ -= decoded.length;
  return decoded.key;
}

int KeyReader::poll() {
  if (size_ == 0) readMore(0, nullptr);
  return take();
}

int KeyReader::wait(const sigset_t* waitMask) {
  for (;;) {
    const int key = take();
    if (key != kNoKey) return key;
    if (ended_) return kEscape;
    if (!readMore(-1, waitMask) && !ended_) return kNoKey;
  }
}

}  // namespace talmor
