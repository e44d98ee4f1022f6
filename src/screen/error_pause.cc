#include "screen/error_pause.h"

#include "failure/run_end.h"
#include "platform/console.h"
#include "screen/text_screen.h"

namespace talmor {
namespace {

constexpr int kPromptWidth = 13;

void erasePrompt(TextScreen& screen) {
  screen.setColour(7, 0);
  screen.locate(25, 1);
  screen.repeat(' ', kPromptWidth);
}

}  // namespace

void ErrorPause::alert(TextScreen& screen, Console& console, int& pauseFlag,
                       int& beepFlag) {
  if (beepFlag == 1) console.bell();
  if (pauseFlag == 1) wait(screen, console, pauseFlag, beepFlag);
}

void ErrorPause::wait(TextScreen& screen, Console& console, int& pauseFlag,
                      int& beepFlag) {
  screen.setColour(17, 7);  // blinking blue on light grey
  screen.locate(25, 1);
  screen.write(" Press a key ");
  screen.setColour(0, 0);
  screen.locate(25, 80);
  const int key = console.waitPauseKey();
  screen.setColour(7, 0);
  switch (key) {
    case kEscape:
      screen.locate(24, 72);
      screen.setColour(14, 0);
      screen.write(" ABORTED!");
      erasePrompt(screen);
      screen.locate(24, 1);
      throw Aborted{};
    case 'P':
    case 'p':
      pauseFlag = 0;
      beepFlag = 0;
      break;
    case 'B':
    case 'b':
      beepFlag = 0;
      break;
    default:
      break;
  }
  erasePrompt(screen);
}

}  // namespace talmor
