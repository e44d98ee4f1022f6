/*
 * Checks that words, which are found piecemeal as they are asked for, come out as if the line had
 * been split at once. Fixed cases pin down the blank rules, the 30-word limit and 1-based
 * positions, and a random test compares against a plain character-by-character split. The last two
 * tests follow replaced words through a change of storage and past the end of the line.
 */
#include "log/line_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace talmor {
namespace {

TEST(LineWords, SplitsAtBlanksOnly) {
  struct Case {
    const char* text;
    const char* w1;
    const char* w2;
    const char* w3;
  } cases[] = {
      {"  12:00:00  RING", "", "12:00:00", "RING"},
      {"+ 12:00:00   CONNECT", "+", "12:00:00", "CONNECT"},
      {"", "", "", ""},
      {" x", "", "x", ""},
      {"a\tb c", "a\tb", "c", ""},
      {"a b c   ", "a", "b", "c"},
  };
  LineWords line;
  for (const Case& c : cases) {
    line.assign(c.text);
    EXPECT_EQ(line.word(1), c.w1) << c.text;
    EXPECT_EQ(line.word(2), c.w2) << c.text;
    EXPECT_EQ(line.word(3), c.w3) << c.text;
    EXPECT_EQ(line.word(4), "") << c.text;
  }
}

// The 40 words make 151 characters, so they are split by the scan in steps of 64 and not by the
// short-line path.
TEST(LineWords, DropsWordsPastTheThirtiethAndKeepsTheText) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "w" + std::to_string(i) + " ";
  LineWords line;
  line.assign(text);
  EXPECT_EQ(line.word(30), "w30");
  EXPECT_EQ(line.word(31), "");
  EXPECT_EQ(line.text(), text);
}

TEST(LineWords, CharactersByPosition) {
  LineWords line;
  line.assign("= 12:00:00  Mail received, errorlevel=1");
  EXPECT_EQ(line.chars(13, 38), "Mail received, errorlevel=");
  EXPECT_EQ(line.chars(1, 12), "= 12:00:00  ");
  EXPECT_EQ(line.from(13).substr(0, 4), "Mail");
  EXPECT_EQ(line.chars(100, 120), "");
  EXPECT_EQ(line.from(200), "");
  // The new word is one character longer than the old one, which works because it is kept apart
  // from the text.
  line.replaceWord(2, "012:00:00");
  EXPECT_EQ(line.word(2), "012:00:00");
}


// The words of a text by the rules, one character at a time: a blank after
// a character that is not one starts the next word.
std::vector<std::string> expectedWords(const std::string& text) {
  // Slot 0 stays unused, so that the index is the word number.
  std::vector<std::string> words(LineWords::kMaxWords + 1);
  std::size_t number = 1;
  bool blankSeen = false;
  for (char c : text) {
    if (c == ' ') {
      // A leading blank already moves on to word 2, which leaves word 1 empty: " x" gives "" and
      // "x".
      if (!blankSeen) ++number;
      blankSeen = true;
    } else {
      if (number > static_cast<std::size_t>(LineWords::kMaxWords)) break;
      words[number].push_back(c);
      blankSeen = false;
    }
  }
  return words;
}

TEST(LineWords, AnyTextAnyOrderOfAsking) {
  // Lines shorter and longer than the 64 characters one look covers, asked
  // for in an order that leaves the split half done.
  std::mt19937 random(11);
  // Blank stands twice, so about one character in three separates; tab and NUL must count as
  // ordinary word characters.
  const char alphabet[] = {' ', ' ', 'a', 'b', '\t', '\0'};
  LineWords line;
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    const std::vector<std::string> expected = expectedWords(text);
    // The same LineWords serves every round, so scan state left over from the previous text would
    // show up here.
    line.assign(text);
    const int first = 1 + static_cast<int>(random() % 31);
    EXPECT_EQ(line.word(first), first <= 30 ? expected[first] : "") << text;
    for (int n = 0; n <= 31; ++n) {
      const std::string want = n >= 1 && n <= 30 ? expected[n] : "";
      ASSERT_EQ(line.word(n), want) << n << " of '" << text << "'";
    }
    EXPECT_EQ(line.text(), text);
  }
}

TEST(LineWords, KeepsItsOwnCopyOfABorrowedText) {
  // Word 1 is longer than 64 characters, so finding its end takes a second mask; the 64 NULs are
  // the readable bytes that setText() requires after the text.
  std::string buffer = std::string(70, 'w') + " two  three four" + std::string(64, '\0');
  const std::size_t size = buffer.size() - 64;
  LineWords line;
  line.setText(std::string_view(buffer.data(), size));
  EXPECT_EQ(line.word(2), "two");
  line.replaceWord(2, "2");
  line.keepOwnCopy();
  // Overwrites the old buffer in place, so that a word still pointing into it would read as z's.
  buffer.assign(buffer.size(), 'z');
  EXPECT_EQ(line.word(1), std::string(70, 'w'));
  EXPECT_EQ(line.word(2), "2");
  EXPECT_EQ(line.word(3), "three");
  EXPECT_EQ(line.word(4), "four");
  EXPECT_EQ(line.text().substr(70), " two  three four");
}

TEST(LineWords, ReplacingAWordBeyondTheLine) {
  LineWords line;
  line.assign("a b");
  line.replaceWord(5, "x");
  EXPECT_EQ(line.word(2), "b");
  EXPECT_EQ(line.word(4), "");
  EXPECT_EQ(line.word(5), "x");
  EXPECT_EQ(line.word(6), "");
}

}  // namespace
}  // namespace talmor
