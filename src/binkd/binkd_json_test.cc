#include "binkd/binkd_json.h"

#include <gtest/gtest.h>

#include <string>

namespace talmor {

// A node's last session, from the node table's date and time stamp, in its
// two forms: ISO 8601 and as binkd's line writes it; both empty where the
// date is none or no date of that form.
TEST(BinkdJson, ANodesLastSessionInBothForms) {
  const struct {
    const char* date;
    const char* time;
    std::string iso;
    std::string text;
  } cases[] = {
      {"Thu 31 Dec 2026", "10:00:02", "2026-12-31T10:00:02", "31 Dec 10:00:02"},
      {"Fri 01 Jan 2027", "00:06:01", "2027-01-01T00:06:01", "01 Jan 00:06:01"},
      {"", "", "", ""},                              // a node only called in vain
      {"Thu 31 Dez 2026", "10:00:02", "", ""},       // no month of binkd's
      {"Thu 31 Dec 26", "10:00:02", "", ""},         // the other log's form
      {"Thu 31 Dec 2026", "", "2026-12-31", ""},     // a date without its time
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BinkdJson::isoDateTime(c.date, c.time), c.iso) << c.date << " " << c.time;
    EXPECT_EQ(BinkdJson::logText(c.date, c.time), c.text) << c.date << " " << c.time;
  }
}

}  // namespace talmor
