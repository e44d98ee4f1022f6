// ErrorPause: the alert after an error shown to the user: the beep and the
// wait for a key. The wait may switch the beep and the pause off for the
// rest of the run, or abort it.
#pragma once

namespace talmor {

class Console;
class WindowView;

class ErrorPause {
 public:
  // The flags are the run's options (1 on, anything else off); the view,
  // the console and the flags must outlive the pause.
  ErrorPause(WindowView& view, Console& console, int& pauseFlag, int& beepFlag)
      : view_(view), console_(console), pauseFlag_(pauseFlag), beepFlag_(beepFlag) {}

  // Bell when the beep flag is 1, then wait() when the pause flag is 1.
  // Throws Aborted like wait().
  void alert();
  // The prompt on row 25 and one key: Esc throws Aborted (after
  // " ABORTED!" on row 24), P/p clears both flags, B/b the beep flag.
  // Leaves 7 on 0.
  void wait();
  // Whether an alert does nothing: neither the beep nor the pause is on.
  bool silent() const { return beepFlag_ != 1 && pauseFlag_ != 1; }

 private:
  WindowView& view_;
  Console& console_;
  int& pauseFlag_;
  int& beepFlag_;
};

}  // namespace talmor
