// Console: the keyboard, the bell and the display of the TextScreen.
//
// Two kinds exist. The terminal console (interactive: stdin and stdout are
// terminals) shows the screen full-screen through ncursesw and reads keys;
// the batch console draws nothing and never has a key waiting. Both end the
// run like Esc when SIGINT, SIGTERM or SIGHUP arrived: pollKey and waitKey
// then return kEscape.
//
// Message texts (help, rejections, the missing-FD message, failure screens)
// are written to the TextScreen by their owners and also handed to
// messageLine, which the batch console prints as UTF-8 lines.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/signals.h"

namespace talmor {

class TextScreen;

enum class MessageStream { Out, Err };

class Console {
 public:
  virtual ~Console() = default;

  // The key waiting now, or kNoKey. Never waits. Cheap enough to be called
  // for every log line: the terminal console looks at the terminal only
  // every few milliseconds and brings the display up to date at most ~30
  // times a second; a console without keys of its own (batch) answers from
  // the stop signals here, without a call.
  int pollKey() {
    if (signalsOnly_) return stopRequested() ? kEscape : kNoKey;
    return pollKeyNow();
  }
  // Shows the screen, then waits for one key and returns it (function and
  // cursor keys as one key that is not Esc). Batch: kPlainKey at once.
  virtual int waitKey() = 0;
  // waitKey at the error pause, where any key goes on, P ends the pauses
  // and beeps, B the beeps and Esc the run: a display too small to show the
  // prompt names those keys instead.
  virtual int waitPauseKey() { return waitKey(); }
  // Rings the bell (terminal bell; nothing in batch mode).
  virtual void bell() = 0;
  // One line of a message text, already written to the screen.
  virtual void messageLine(std::string_view cp437Line, MessageStream stream) = 0;
  // A line of the program's own that is not on the screen (such as the
  // failure handler's "cannot write"): standard error, after the screen
  // text; the terminal console prints it after the final screen.
  virtual void notice(std::string_view text) = 0;
  // Writes out the message lines for standard output handed over so far.
  // Returns 0, or the host error (errno) when they could not all be
  // written there (a full disk, a closed pipe).
  virtual int flushMessages() { return 0; }
  // Ends the display: terminal modes restored and the final 25 rows left
  // visible on the normal screen. Safe to call more than once.
  virtual void finish() = 0;
  // The host error (errno) of the first write to standard output that
  // failed (message lines, the final screen), 0 if none.
  virtual int outputError() const { return 0; }
  virtual bool interactive() const = 0;

 protected:
  // signalsOnly: the console has no keys but those the stop signals stand
  // for, and pollKeyNow is never called.
  explicit Console(bool signalsOnly = false) : signalsOnly_(signalsOnly) {}
  // pollKey for a console with keys of its own.
  virtual int pollKeyNow() = 0;

 private:
  bool signalsOnly_;
};

// A console that draws nothing and answers every wait with kPlainKey;
// message lines go to stdout or stderr as UTF-8. Once a stop signal has
// come, a line for standard error is dropped when standard error cannot
// take it at once.
std::unique_ptr<Console> makeBatchConsole();

// The batch console, writing to the given streams. With a `finalScreen`,
// finish() prints the last state of its rows to `out` as plain lines, unless
// message lines were printed (they already show what the screen holds).
class BatchConsole : public Console {
 public:
  BatchConsole(std::FILE* out, std::FILE* err, TextScreen* finalScreen = nullptr)
      : Console(true), out_(out), err_(err), finalScreen_(finalScreen) {}

  int waitKey() override;
  void bell() override {}
  void messageLine(std::string_view cp437Line, MessageStream stream) override;
  void notice(std::string_view text) override;
  int flushMessages() override;
  void finish() override;
  int outputError() const override { return outError_; }
  bool interactive() const override { return false; }

 private:
  int pollKeyNow() override { return kNoKey; }  // not called: no keys
  // Notes the first failed write to out_.
  void noteOutError();
  std::FILE* out_;
  std::FILE* err_;
  TextScreen* finalScreen_;
  bool messagesPrinted_ = false;
  std::string utf8_;
  int outError_ = 0;  // the first failed write to out_
};

}  // namespace talmor
