#include "app/driver.h"

#include <gtest/gtest.h>
#include "failure/run_end.h"

#include "support/run_harness.h"

namespace talmor {
namespace {

TEST(Driver, ReportDateFromSystemDate) {
  EXPECT_EQ(Driver::reportDate("01-05-1996"), "05-Jan-1996");
  EXPECT_EQ(Driver::reportDate("12-31-2026"), "31-Dec-2026");
}

TEST(Driver, ReaderReturnsEveryLineThenEndOfLog) {
  RunHarness h;
  h.openLog("a\r\nb\nc\rd");
  std::string seen;
  try {
    for (;;) {
      h.next();
      seen += std::string(h.run.line().text()) + "|";
    }
  } catch (const EndOfLog&) {
  }
  EXPECT_EQ(seen, "a|b|c|d|");
  EXPECT_EQ(h.run.reader.lineCounter(), 5);
}

}  // namespace
}  // namespace talmor
