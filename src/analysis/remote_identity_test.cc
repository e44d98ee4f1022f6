/*
 * Checks the address search and the connection text on hand-written log lines, without a session
 * around them. The search cases look at the stored address and also at the index left behind,
 * since that index decides where the next line is taken up.
 */
#include "analysis/remote_identity.h"

#include <gtest/gtest.h>

#include "log/line_words.h"

namespace talmor {
namespace {

TEST(RemoteIdentity, FindsTheFirstWordWithSlashAndColon) {
  struct Case {
    const char* line;
    const char* address;
    // The last word read, counted from 1 with the "+" as word 1: the empty line gives 1 because
    // the index moves before the word is looked at.
    int index;
  } cases[] = {
      {"+ 12:00:00  Some BBS, Somewhere, 2:123/456", "2:123/456", 6},
      {"+ 12:00:00  Point, 2:123/456.7@fidonet, x", "2:123/456.7@fidonet,", 4},
      {"+ 12:00:00  a/b c:d e", "", 6},  // stops at the first empty word
      {"", "", 1},
  };
  for (const Case& c : cases) {
    LineWords line;
    line.assign(c.line);
    RemoteIdentity identity;
    identity.findMainAddress(line);
    EXPECT_EQ(identity.akaList[0], c.address) << c.line;
    EXPECT_EQ(identity.addressSearchIndex, c.index) << c.line;
  }
}

TEST(RemoteIdentity, SearchGoesOnFromWhereItStoppedUntilCleared) {
  LineWords line;
  RemoteIdentity identity;
  line.assign("+ 12:00:00  No address here");
  identity.findMainAddress(line);
  line.assign("+ 12:00:00  1:2/3");  // word 3 lies before the index
  identity.findMainAddress(line);
  EXPECT_EQ(identity.akaList[0], "");
  EXPECT_EQ(identity.addressSearchIndex, 7);

  std::string full = "+ 12:00:00";
  for (int i = 3; i <= 30; ++i) full += " w";
  line.assign(full);
  identity.addressSearchIndex = 0;
  identity.findMainAddress(line);
  identity.findMainAddress(line);
  // The first call runs through all 30 words to 31; the second must return at once and leave 31
  // standing.
  EXPECT_EQ(identity.addressSearchIndex, 31);

  identity.akaList[0] = "2:1/1";
  identity.addressSearchIndex = 0;
  identity.findMainAddress(line);
  EXPECT_EQ(identity.addressSearchIndex, 0);  // nothing to look for
}

TEST(RemoteIdentity, ConnectTextKeepsTheBlanksOfMissingWords) {
  struct Case {
    const char* line;
    // A bare "CONNECT" gives three blanks, one before each of words 5 to 7, and the old text must
    // be gone.
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"+ 12:00:00  CONNECT 28800/ARQ/V34", "28800/ARQ/V34   ", "28800/ARQ/V34"},
      {"+ 12:00:00  CONNECT 14400 ARQ V42 MNP x", "14400 ARQ V42 MNP", "14400 ARQ V42 MNP"},
      {"+ 12:00:00  CONNECT", "   ", ""},
  };
  for (const Case& c : cases) {
    LineWords line;
    line.assign(c.line);
    std::string text = "old";
    takeConnectText(text, line);
    EXPECT_EQ(text, c.text) << c.line;
    EXPECT_EQ(trimmedConnectText(text), c.trimmed) << c.line;
  }
}

}  // namespace
}  // namespace talmor
