#include "log/line_words.h"

#include "platform/text_chars.h"

namespace talmor {

std::string_view LineWords::chars(std::size_t from, std::size_t to) const {
  return textChars(text_, from, to);
}

std::string_view LineWords::from(std::size_t from) const {
  if (from < 1) from = 1;
  if (from > text_.size()) return {};
  return text_.substr(from - 1);
}

void LineWords::assign(std::string_view text) {
  own_.assign(text.begin(), text.end());
  own_.resize(text.size() + kMaskReach);
  setText(std::string_view(own_.data(), text.size()));
}

void LineWords::setText(std::string_view text) {
  text_ = text;
  found_ = 0;
  scan_ = 0;
  complete_ = false;
  // No look made yet: the first one starts at 0.
  maskAt_ = ~std::size_t{0};
}

void LineWords::keepOwnCopy() {
  if (!own_.empty() && text_.data() == own_.data()) return;
  const char* const oldBegin = text_.data();
  const char* const oldEnd = oldBegin + text_.size();
  own_.assign(text_.begin(), text_.end());
  own_.resize(text_.size() + kMaskReach);
  text_ = std::string_view(own_.data(), text_.size());
  for (int n = 1; n <= found_; ++n) {
    std::string_view& word = words_[n];
    // Words taken from the text move with it; a replaced word stays.
    if (!word.empty() && word.data() >= oldBegin && word.data() < oldEnd) {
      word = text_.substr(static_cast<std::size_t>(word.data() - oldBegin),
                          word.size());
    }
  }
}

void LineWords::splitShortLine() const {
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  // One bit per character, set for blanks and for the places past the text.
  const std::uint64_t blanks =
      size == 0 ? ~std::uint64_t{0} : byteMask(data, ' ') | ~bytesBelow(size);
  // Word 1 runs from the first character to the first blank (empty when the
  // line starts with one).
  const std::size_t firstEnd = blanks == 0 ? kMaskReach : firstBit(blanks);
  words_[1] = std::string_view(data, firstEnd);
  // Every later word is a run of other characters: it starts where such a
  // character follows a blank and ends at the next blank.
  const std::uint64_t others = ~blanks & ~bytesBelow(firstEnd);
  std::uint64_t starts = others & ~(others << 1);
  int found = 1;
  while (starts != 0 && found < kMaxWords) {
    const std::size_t start = firstBit(starts);
    starts &= starts - 1;
    const std::size_t length = firstBit(~(others >> start));
    words_[++found] = std::string_view(data + start, length);
  }
  found_ = found;
  complete_ = true;
}

std::string_view LineWords::findWord(int n) const {
  if (n < 1 || n > kMaxWords) return {};
  if (found_ == 0 && !complete_ && text_.size() <= kMaskReach) {
    splitShortLine();
    return n <= found_ ? words_[n] : std::string_view();
  }
  // The scan state is worked on in locals and stored once at the end.
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = scan_;
  std::size_t base = maskAt_;
  std::uint64_t blanks = blanks_;
  int found = found_;
  bool complete = complete_;
  // Bit i of `blanks`: character base + i is a blank or past the text, for
  // the 64 characters from base.
  auto look = [&](std::size_t from) {
    base = from;
    blanks = byteMask(data + from, ' ') | ~bytesBelow(size - from);
  };
  // Once word n is found, the words that lie in the same 64 characters are
  // taken as well: they cost a few instructions now, and most callers ask
  // for the next word soon.
  while (!complete && (found < n || (at >= base && at - base < kMaskReach))) {
    // Word 1 starts at the first character; every later word after the
    // run of blanks that ends the word before it.
    if (found > 0) {
      for (;;) {
        if (at >= size) break;
        if (at < base || at - base >= kMaskReach) look(at);
        const std::uint64_t other = ~blanks >> (at - base);
        if (other != 0) {
          at += firstBit(other);
          break;
        }
        at = base + kMaskReach;
      }
      if (at >= size) {
        complete = true;  // blanks at the end add no word
        break;
      }
    }
    const std::size_t start = at;
    while (at < size) {
      if (at < base || at - base >= kMaskReach) look(at);
      const std::uint64_t ahead = blanks >> (at - base);
      if (ahead != 0) {
        at = std::min(at + firstBit(ahead), size);
        break;
      }
      at = base + kMaskReach;
    }
    words_[++found] = std::string_view(data + start, at - start);
    if (at >= size || found == kMaxWords) complete = true;
  }
  scan_ = at;
  maskAt_ = base;
  blanks_ = blanks;
  found_ = found;
  complete_ = complete;
  return n <= found ? words_[n] : std::string_view();
}

void LineWords::replaceWord(int n, std::string_view text) {
  if (n < 1 || n > kMaxWords) return;
  findWord(n);
  // Words up to n that the line does not have are empty.
  while (found_ < n) words_[++found_] = std::string_view();
  replacement_.assign(text);
  words_[n] = replacement_;
}

}  // namespace talmor
