#include "log/log_reader.h"

#include <limits>

#include "analysis/number_text.h"
#include "app/run_context.h"
#include "failure/run_end.h"
#include "log/log_errors.h"

namespace talmor {

void LogReader::open(Run& run) {
  if (!registered_) {
    run.screen.addPainter(this);
    run.screen.addPainter(&run.window);
    registered_ = true;
  }
  file_.open(run.paths.inputLogPath, run.openFiles);
}

void LogReader::paint(TextScreen& screen) {
  if (!counterDirty_) return;
  counterDirty_ = false;
  screen.locate(23, 61);
  screen.setColour(14, 0);
  screen.write(pictureText(counter_, "#######"));
  screen.lineEnd();
}

void LogReader::showAborted(TextScreen& screen) {
  screen.locate(24, 72);
  screen.setColour(14, 0);
  screen.write(" ABORTED!");
}

bool LogReader::atEndReading(TextScreen& screen) {
  // A refill reuses the buffer that the current line lies in.
  line_.keepOwnCopy();
  try {
    return file_.atEnd();
  } catch (const Aborted&) {  // a signal while waiting for the log
    showAborted(screen);
    throw;
  }
}

void LogReader::next(Run& run) {
  TextScreen& screen = run.screen;
  for (;;) {
    if (run.console.pollKey() == kEscape) {
      showAborted(screen);
      throw Aborted{};
    }
    if (counter_ == std::numeric_limits<std::int32_t>::max()) {
      throw Failure{kCodeOverflow};
    }
    ++counter_;
    counterDirty_ = true;
    screen.markDeferred();
    line_.clearWords();
    if (atEnd(screen)) throw EndOfLog{};
    try {
      line_.setText(file_.nextLine());
    } catch (const Aborted&) {
      line_.assign(file_.partialLine());
      showAborted(screen);
      throw;
    } catch (const Failure&) {
      // The failure report shows the line as far as it was read.
      line_.assign(file_.partialLine());
      throw;
    }
    run.window.showRead(screen, line_.text());
    run.defaultColour();

    // Foreign sections: a day line whose word 6 is not "FD" opens one; it
    // lasts up to the next day line with "FD".
    const bool dayLine = line_.word(1) == "----------";
    if (dayLine && line_.word(6) == "FD") skipping_ = false;
    if (skipping_ || (dayLine && line_.word(6) != "FD")) {
      skipping_ = true;
      continue;
    }

    const std::string_view mark = line_.word(1);
    if (mark == "!" || mark == "?" || mark == "%") LogErrors::handle(run);
    const std::string_view time = line_.word(2);
    if (!time.empty() && time[0] >= '0' && time[0] <= '9') {
      run.logClock.lastTimeStamp.assign(time);
    }
    return;
  }
}

}  // namespace talmor
