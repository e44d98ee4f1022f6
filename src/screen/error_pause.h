// ErrorPause: the beep and the wait for a key after an error shown to the
// user. The wait may switch the beep and the pause off for the rest of the
// run, or abort it.
#pragma once

namespace talmor {

class Console;
class TextScreen;

struct ErrorPause {
  // Bell when beepFlag is 1, then wait() when pauseFlag is 1.
  static void alert(TextScreen& screen, Console& console, int& pauseFlag,
                    int& beepFlag);
  // " Press a key " on row 25 and one key: Esc throws Aborted (after
  // " ABORTED!" on row 24), P/p clears both flags, B/b the beep flag.
  static void wait(TextScreen& screen, Console& console, int& pauseFlag,
                   int& beepFlag);
};

}  // namespace talmor
