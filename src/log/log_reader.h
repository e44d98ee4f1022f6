// LogReader: the only way any part of the program takes a line from the
// mailer log.
//
// next() does everything that belongs to every line, whoever asks for it:
// the Esc test, the line counter on row 23, the read, the live window, the
// split into words, dropping foreign sections (day lines whose word 6 is not
// "FD" open them), the error and note lines, and the last time stamp.
#pragma once

#include <cstdint>
#include <string>

#include "log/line_words.h"
#include "platform/files.h"
#include "screen/text_screen.h"

namespace talmor {

struct Run;

class LogReader : public DeferredPainter {
 public:
  // Opens the log named by the run's input log path. Throws Failure.
  void open(Run& run);
  // Reads the next line of the mailer's own sections into line().
  // Throws EndOfLog at the end of the log, Aborted on Esc (or a signal),
  // Failure on a read error; the error pause may also throw Aborted.
  void next(Run& run);

  LineWords& line() { return line_; }
  std::int32_t lineCounter() const { return counter_; }
  // Whether the reading is inside a foreign section.
  bool skipping() const { return skipping_; }
  // Goes on from a saved reading: the line counter and the foreign-section
  // state as they were (the counter's cells are taken to show it already).
  void resume(std::int32_t counter, bool skipping) {
    counter_ = counter;
    skipping_ = skipping;
    counterDirty_ = false;
  }
  // Whether the log is exhausted; the current line stays valid. Waits for a
  // log that is a FIFO or pipe; a signal during that wait shows " ABORTED!"
  // and throws Aborted.
  bool atEnd(TextScreen& screen) {
    if (file_.answersFromBuffer()) return file_.atEnd();
    return atEndReading(screen);
  }
  void close() { file_.close(); }

  // Puts the line counter into row 23, columns 61-67, in 14 on 0.
  void paint(TextScreen& screen) override;

 private:
  static void showAborted(TextScreen& screen);
  // atEnd() when the log must be read to answer.
  bool atEndReading(TextScreen& screen);

  InputFile file_;
  LineWords line_;
  std::int32_t counter_ = 0;
  bool skipping_ = false;
  bool counterDirty_ = false;
  bool registered_ = false;
};

}  // namespace talmor
