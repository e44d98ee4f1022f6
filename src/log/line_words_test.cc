#include "log/line_words.h"

#include <gtest/gtest.h>

#include <string>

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
  line.replaceWord(2, "012:00:00");
  EXPECT_EQ(line.word(2), "012:00:00");
}

}  // namespace
}  // namespace talmor
