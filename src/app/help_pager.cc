/*
 * Writes help lines to screen and console together, counting them so that lines() knows when to
 * pause.
 */
#include "app/help_pager.h"

#include "failure/run_end.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/text_screen.h"

namespace talmor {

void HelpPager::line(std::string_view text) {
  screen_.write(text);
  screen_.lineEnd();
  console_.messageLine(text, MessageStream::Out);
  ++sinceWait_;
}

void HelpPager::wait() {
  // Escape alone turns the page like any key; only with a stop request does it end the run.
  if (console_.waitKey() == kEscape && stopRequested()) throw Aborted{};
  sinceWait_ = 0;
}

void HelpPager::lines(std::span<const std::string> texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (sinceWait_ == kPageLines - 1 && texts.size() - i > 1) {
      line("more...");
      wait();
    }
    line(texts[i]);
  }
}

}  // namespace talmor
