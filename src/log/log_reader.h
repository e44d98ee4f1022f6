// LogReader: the only way any part of the program takes a line from the
// mailer log. It knows its log file, the Esc poll and a listener, nothing
// else.
//
// next() does what belongs to every line, whoever asks for it: the Esc
// test, the line counter, the read, the split into words and dropping
// foreign sections (day lines whose word 6 is not "FD" open them). The
// listener hears of every line read (see ReadListener) and does the rest.
//
// A reading may be limited to the part of the log that a period selects
// (limitTo): the lines before it are passed over unseen, and the log ends
// where the part ends, so that the reading is that of a log holding only
// the part.
//
// The listener's type is a parameter, so that its calls for every line can
// be made without an indirect call (a final class derived from
// ReadListener); the program instantiates the reader once, with its own
// listener (analysis/line_steps.h).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "failure/run_end.h"
#include "log/day_date.h"
#include "log/line_words.h"
#include "log/read_listener.h"
#include "platform/console.h"
#include "platform/input_file.h"

namespace talmor {

template <typename Listener = ReadListener>
class LogReader {
 public:
  // The console gives the Esc poll and must outlive the reader; the reader
  // holds its listener, made from `listenerArguments` (held in place, so
  // that the calls for every line reach it without an indirection).
  template <typename... Arguments>
  explicit LogReader(Console& keys, Arguments&&... listenerArguments)
      : keys_(keys), listener_(static_cast<Arguments&&>(listenerArguments)...) {}
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // Opens the log, to be read from byte `from` on (a position() saved
  // earlier; a log that is no regular file is read from its start).
  // Throws Failure.
  void open(std::string_view dosPath, OpenFiles& openFiles, std::uint64_t from = 0) {
    file_.open(dosPath, openFiles, from);
  }
  // Opens the log, a regular file to be read from the byte that `choose`
  // gives (see InputFile). Throws Failure, and what `choose` throws.
  void open(std::string_view dosPath, OpenFiles& openFiles,
            const InputFile::StartChooser& choose) {
    file_.open(dosPath, openFiles, choose);
  }
  // Reads the regular file open at `fd` (the caller's, see
  // InputFile::openShared) from byte `from` on, `from` being the start of
  // line `counter` + 1, a line of the mailer's own sections when
  // `skipping` is false. Throws std::bad_alloc only.
  void openShared(int fd, OpenFiles* openFiles, std::uint64_t from, std::int32_t counter,
                  bool skipping) {
    file_.openShared(fd, openFiles, from);
    resume(counter, skipping);
    handedBack_ = false;
  }
  // The log, a regular file open here, read from now on as openShared()
  // reads it (so that other readings can share its descriptor), from where
  // it stands.
  void shareFile() { file_.shareFrom(file_.position()); }
  // A log read so (openShared(), shareFile()) read on from byte `position` as above;
  // the current line becomes `line`, as a line read there would leave it.
  void moveTo(std::uint64_t position, std::int32_t counter, bool skipping, std::string_view line) {
    file_.restartAt(position);
    resume(counter, skipping);
    line_.assign(line);
    handedBack_ = false;
  }
  // Limits the reading to a period's part of the log (call once the log is
  // open, before the first read). With `since`, the lines before the first
  // day line dated on or after it are passed over: not counted, not heard
  // of by the listener, not handed out; the log is at its end while no
  // such day line has come. With `until`, the log ends before the first day
  // line dated after it (the part's first line included), for good. A day
  // line is dated by dayLineDate().
  void limitTo(std::optional<DayNumber> since, std::optional<DayNumber> until) {
    since_ = since;
    until_ = until;
    limited_ = since_.has_value() || until_.has_value();
  }
  // Whether a reading limited by a first day has not come to it yet.
  bool beforePart() const { return since_.has_value(); }
  // Once the part began (not beforePart()): where in the file it began,
  // and the lines passed over before it since the log was opened.
  std::uint64_t partStart() const { return partStart_; }
  std::uint64_t linesPassedOver() const { return passedOver_; }
  // Reads the next line of the mailer's own sections into line().
  // Throws EndOfLog at the end of the log, Aborted on Esc (or a signal),
  // Failure on a read error; whatever the listener throws passes through.
  void next();
  // Hands the current line back: the next take() returns it again instead
  // of reading. Reads by next() in the meantime go on reading; take() then
  // returns the line they left.
  void unread() { handedBack_ = true; }
  // next(), unless the current line was handed back (unread()): that line
  // is then taken as it is.
  void take() {
    if (!handedBack_) next();
    handedBack_ = false;
  }
  // Whether the current line has been handed back.
  bool handedBack() const { return handedBack_; }

  LineWords& line() { return line_; }
  std::int32_t lineCounter() const { return counter_; }
  // Where the line counter is kept, for whoever follows it as it moves.
  const std::int32_t& lineCounterPlace() const { return counter_; }
  // The log's bytes before the next line to be read, whether the log is a
  // regular file, and its descriptor (-1 when closed).
  std::uint64_t position() const { return file_.position(); }
  bool logIsRegular() const { return file_.isRegular(); }
  int logDescriptor() const { return file_.descriptor(); }
  // Whether the reading is inside a foreign section.
  bool skipping() const { return skipping_; }
  // Goes on from a saved reading: the line counter and the foreign-section
  // state as they were (the counter's cells are taken to show it already).
  void resume(std::int32_t counter, bool skipping) {
    counter_ = counter;
    skipping_ = skipping;
  }
  // Whether the log is exhausted; the current line stays valid. Waits for a
  // log that is a FIFO or pipe; a signal during that wait tells the
  // listener (stopped()) and throws Aborted.
  bool atEnd() {
    if (limited_) return atEndOfPart();
    if (file_.answersFromBuffer()) return file_.atEnd();
    return atEndReading();
  }
  void close() { file_.close(); }

 private:
  // atEnd() when the log must be read to answer.
  bool atEndReading();
  // atEnd() of a limited reading.
  bool atEndOfPart();
  // Passes over the lines before the part; false when the log ends first.
  bool passOverToPart();

  Console& keys_;
  Listener listener_;
  InputFile file_;
  LineWords line_;
  std::int32_t counter_ = 0;
  bool skipping_ = false;
  bool handedBack_ = false;
  // The period (see limitTo); since_ is cleared once the part begins.
  bool limited_ = false;
  std::optional<DayNumber> since_;
  std::optional<DayNumber> until_;
  bool partEnded_ = false;
  std::uint64_t partStart_ = 0;
  std::uint64_t passedOver_ = 0;
  // Where the next line was last found to be no day line that ends the
  // part, so that it is looked at once.
  std::uint64_t checkedAt_ = std::numeric_limits<std::uint64_t>::max();
};

template <typename Listener>
bool LogReader<Listener>::atEndReading() {
  // A refill reuses the buffer that the current line lies in.
  line_.keepOwnCopy();
  try {
    return file_.atEnd();
  } catch (const Aborted&) {  // a signal while waiting for the log
    listener_.stopped();
    throw;
  }
}

template <typename Listener>
bool LogReader<Listener>::passOverToPart() {
  // The lines passed over are read into the buffer the current line lies in.
  line_.keepOwnCopy();
  try {
    while (!file_.atEnd()) {
      const std::string_view text = file_.nextLine();
      const std::optional<DayNumber> date = dayLineDate(text);
      if (date && *date >= *since_) {
        file_.putBack(text);
        partStart_ = file_.position();
        since_.reset();
        return true;
      }
      ++passedOver_;
    }
  } catch (const Aborted&) {
    listener_.stopped();
    throw;
  }
  return false;
}

template <typename Listener>
bool LogReader<Listener>::atEndOfPart() {
  if (partEnded_) return true;
  if (since_ && !passOverToPart()) return true;
  const bool ended = file_.answersFromBuffer() ? file_.atEnd() : atEndReading();
  if (ended || !until_ || file_.nextByte() != '-') return ended;
  const std::uint64_t at = file_.position();
  if (at == checkedAt_) return false;
  // A look at the next line, which stays the next one.
  line_.keepOwnCopy();
  std::optional<DayNumber> date;
  try {
    const std::string_view text = file_.nextLine();
    date = dayLineDate(text);
    file_.putBack(text);
  } catch (const Aborted&) {
    listener_.stopped();
    throw;
  }
  if (date && *date > *until_) {
    partEnded_ = true;
    return true;
  }
  checkedAt_ = at;
  return false;
}

template <typename Listener>
void LogReader<Listener>::next() {
  for (;;) {
    if (keys_.pollKey() == kEscape) {
      listener_.stopped();
      throw Aborted{};
    }
    if (counter_ == std::numeric_limits<std::int32_t>::max()) {
      throw Failure{kCodeOverflow};
    }
    ++counter_;
    line_.clearWords();
    bool ended = false;
    try {
      ended = atEnd();
    } catch (...) {  // a read error, or a signal while waiting for the log
      listener_.lineCounted(counter_);
      throw;
    }
    if (ended) {
      listener_.lineCounted(counter_);
      throw EndOfLog{};
    }
    try {
      line_.setText(file_.nextLine());
    } catch (const Aborted&) {
      // The window and the failure report show the line as far as it was
      // read.
      line_.assign(file_.partialLine());
      listener_.lineCounted(counter_);
      listener_.stopped();
      throw;
    } catch (const Failure&) {
      line_.assign(file_.partialLine());
      listener_.lineCounted(counter_);
      throw;
    }

    // Foreign sections: a day line whose word 6 is not "FD" opens one; it
    // lasts up to the next day line with "FD".
    const bool dayLine = line_.word(1) == "----------";
    if (dayLine) skipping_ = line_.word(6) != "FD";
    listener_.lineRead(counter_, line_, skipping_);
    if (!skipping_) return;
  }
}

}  // namespace talmor
