/*
 * Maps the key pressed at the prompt to changes in the caller's flags or to a throw; Esc leaves
 * wait() before erasePrompt(), so showAbortedAtPrompt() has to clear row 25.
 */
#include "screen/error_pause.h"

#include "failure/run_end.h"
#include "platform/console.h"
#include "screen/window_view.h"

namespace talmor {

void ErrorPause::alert() {
  if (beepFlag_ == 1) console_.bell();
  if (pauseFlag_ == 1) wait();
}

void ErrorPause::wait() {
  view_.showPrompt();
  const int key = console_.waitPauseKey();
  switch (key) {
    case kEscape:
      view_.showAbortedAtPrompt();
      throw Aborted{};
    case 'P':
    case 'p':
      pauseFlag_ = 0;
      beepFlag_ = 0;
      break;
    case 'B':
    case 'b':
      beepFlag_ = 0;
      break;
    default:
      break;
  }
  view_.erasePrompt();
}

}  // namespace talmor
