#include "log/line_words.h"

namespace talmor {

std::string_view LineWords::chars(std::size_t from, std::size_t to) const {
  if (from < 1) from = 1;
  if (from > text_.size() || to < from) return {};
  return std::string_view(text_).substr(from - 1, to - from + 1);
}

std::string_view LineWords::from(std::size_t from) const {
  if (from < 1) from = 1;
  if (from > text_.size()) return {};
  return std::string_view(text_).substr(from - 1);
}

void LineWords::assign(std::string_view text) {
  text_.assign(text);
  split();
}

void LineWords::split() {
  clearWords();
  const char* data = text_.data();
  const std::size_t size = text_.size();
  int number = 1;
  bool blankSeen = false;
  std::size_t start = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == ' ') {
      if (inWord) {
        words_[number] = std::string_view(data + start, i - start);
        inWord = false;
      }
      if (!blankSeen) ++number;
      blankSeen = true;
      if (number > kMaxWords) return;  // words past the 30th are dropped
    } else {
      if (!inWord) {
        start = i;
        inWord = true;
      }
      blankSeen = false;
    }
  }
  if (inWord) words_[number] = std::string_view(data + start, size - start);
}

void LineWords::replaceWord(int n, std::string_view text) {
  if (n < 1 || n > kMaxWords) return;
  replacement_.assign(text);
  words_[n] = replacement_;
}

}  // namespace talmor
