#include "platform/console.h"

#include <poll.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/screen_print.h"
#include "platform/signals.h"

namespace talmor {
namespace {

// Once a stop signal has come, a line goes only to a file that takes it
// without a wait (a pipe whose reader takes nothing would hold the ending
// run for ever); before that every line is written.
bool mayWriteNow(std::FILE* file) {
  if (!stopRequested()) return true;
  pollfd room{::fileno(file), POLLOUT, 0};
  return ::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0;
}

}  // namespace

int BatchConsole::waitKey() { return stopRequested() ? kEscape : kPlainKey; }

void BatchConsole::messageLine(std::string_view cp437Line, MessageStream stream) {
  utf8_.clear();
  for (char c : cp437Line) appendCp437AsUtf8(utf8_, static_cast<std::uint8_t>(c));
  utf8_.push_back('\n');
  std::FILE* file = stream == MessageStream::Out ? out_ : err_;
  if (file == err_ && !mayWriteNow(file)) return;
  errno = 0;
  if (std::fwrite(utf8_.data(), 1, utf8_.size(), file) != utf8_.size() && file == out_) {
    noteOutError();
  }
  messagesPrinted_ = true;
}

void BatchConsole::noteOutError() {
  if (outError_ == 0) outError_ = errno != 0 ? errno : EIO;
}

int BatchConsole::flushMessages() {
  errno = 0;
  if (std::fflush(out_) != 0) noteOutError();
  if (outError_ == 0 && std::ferror(out_) != 0) outError_ = EIO;
  return outError_;
}

void BatchConsole::notice(std::string_view text) {
  std::fflush(out_);
  if (!mayWriteNow(err_)) return;
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
}

void BatchConsole::finish() {
  errno = 0;
  if (finalScreen_ != nullptr && !messagesPrinted_) {
    const std::string text = plainScreen(*finalScreen_);
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) noteOutError();
  }
  finalScreen_ = nullptr;
  errno = 0;
  if (std::fflush(out_) != 0) noteOutError();
  std::fflush(err_);
}

std::unique_ptr<Console> makeBatchConsole() {
  return std::make_unique<BatchConsole>(stdout, stderr);
}
}  // namespace talmor
