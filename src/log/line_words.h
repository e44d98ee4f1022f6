// LineWords: the current log line and its words 1 to 30, split at blanks.
//
// The text is a view: into the reader's buffer for a line read from the log
// (valid until the next read, see LogReader), or into the LineWords' own
// copy after assign() or keepOwnCopy(). Either way kMaskReach readable
// bytes follow it, so that blanks can be looked for 64 bytes at a time. Words are views into the text, so a
// LineWords cannot be copied; a caller that needs a word of an earlier line
// keeps its own copy.
//
// Word 1 is the status mark (or "----------" on day lines), word 2 the time
// stamp, word 3 the first word of the message. Only character 32
// separates, runs of blanks count as one, a leading blank leaves word 1
// empty, words past the 30th are dropped.
//
// The words are found as they are asked for: most lines are looked at only
// up to word 3 or 4, so the rest of them is never scanned. Asking for a
// word therefore updates the (mutable) scan state even through a const
// LineWords; the words it returns are exactly those of a split made at once.
// Nothing here throws or allocates once the own copies have grown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_mask.h"

namespace talmor {

class LineWords {
 public:
  static constexpr int kMaxWords = 30;

  LineWords() = default;
  LineWords(const LineWords&) = delete;
  LineWords& operator=(const LineWords&) = delete;

  // The line as read, without its line end.
  std::string_view text() const { return text_; }
  // Word n (1-30); empty for a word beyond the last one and for n outside.
  std::string_view word(int n) const {
    if (n >= 1 && n <= found_) return words_[n];
    return findWord(n);
  }
  // Characters from..to of the text (1-based, inclusive), cut at its end.
  std::string_view chars(std::size_t from, std::size_t to) const;
  // The text from character `from` (1-based) to its end; empty if shorter.
  std::string_view from(std::size_t from) const;

  // Copies the text into the LineWords and makes it the current line.
  void assign(std::string_view text);
  // Makes a text that the caller keeps alive the current line (the log
  // reader's buffer); kMaskReach readable bytes must follow it. Its words
  // are split as they are asked for.
  void setText(std::string_view text);
  // Copies the current text into the LineWords' own storage, so that it
  // outlives the buffer it came from; the words stay as they are.
  void keepOwnCopy();
  // Sets all words empty (the text stays).
  void clearWords() {
    found_ = 0;
    complete_ = true;
  }
  // Replaces word n by another text (kept in the LineWords itself).
  void replaceWord(int n, std::string_view text);

 private:
  // Splits on from the last word found up to word n (or the end of the
  // text) and returns word n.
  std::string_view findWord(int n) const;
  // Splits a text of at most 64 characters, which one mask of its blanks
  // covers, into all of its words at once.
  void splitShortLine() const;

  std::string_view text_;
  std::vector<char> own_;  // the text after assign() or keepOwnCopy()
  std::string replacement_;
  // Words 1..found_ are known; scan_ is where the split goes on (the blank
  // after word found_); complete_ once the text or word 30 is reached.
  mutable std::array<std::string_view, kMaxWords + 1> words_{};
  mutable int found_ = 0;
  mutable std::size_t scan_ = 0;
  mutable bool complete_ = true;
  // The blanks of the 64 characters from maskAt_, one bit each (set also
  // for the places past the text).
  mutable std::uint64_t blanks_ = 0;
  mutable std::size_t maskAt_ = 0;
};

}  // namespace talmor
