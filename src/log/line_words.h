// LineWords: the current log line and its words 1 to 30, split at blanks.
//
// Words are views into the line's own text, so a LineWords cannot be
// copied; a caller that needs a word of an earlier line keeps its own copy.
// Word 1 is the status mark (or "----------" on day lines), word 2 the time
// stamp, word 3 the first word of the message.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace talmor {

class LineWords {
 public:
  static constexpr int kMaxWords = 30;

  LineWords() = default;
  LineWords(const LineWords&) = delete;
  LineWords& operator=(const LineWords&) = delete;

  // The line as read, without its line end.
  const std::string& text() const { return text_; }
  // Word n (1-30); empty for a word beyond the last one and for n outside.
  std::string_view word(int n) const {
    return (n >= 1 && n <= kMaxWords) ? words_[n] : std::string_view();
  }
  // Characters from..to of the text (1-based, inclusive), cut at its end.
  std::string_view chars(std::size_t from, std::size_t to) const;
  // The text from character `from` (1-based) to its end; empty if shorter.
  std::string_view from(std::size_t from) const;

  // Replaces the text and splits it. Words past the 30th are dropped.
  void assign(std::string_view text);
  // The buffer to read the next line into; call split() afterwards.
  std::string& buffer() { return text_; }
  // Splits text() into words: only character 32 separates, runs of blanks
  // count as one, a leading blank leaves word 1 empty.
  void split();
  // Sets all words empty (the text stays).
  void clearWords() { words_.fill(std::string_view()); }
  // Replaces word n by another text (kept in the LineWords itself).
  void replaceWord(int n, std::string_view text);

 private:
  std::string text_;
  std::string replacement_;
  std::array<std::string_view, kMaxWords + 1> words_{};
};

}  // namespace talmor
