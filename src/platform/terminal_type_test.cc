/*
 * Asks the terminal database of the machine running the test, so the types expected to pass must
 * be installed there.
 */
#include "platform/terminal_type.h"

#include <gtest/gtest.h>

namespace talmor {
namespace {

TEST(TerminalType, OnlyKnownTypesThatPlaceTheCursor) {
  struct Case {
    const char* name;
    bool placeable;
  };
  for (const Case& c : {Case{"xterm", true}, Case{"vt100", true}, Case{"linux", true},
                        Case{"screen", true}, Case{"dumb", false},
                        Case{"no-such-terminal", false}, Case{"", false},
                        Case{nullptr, false}}) {
    // A null name cannot be streamed as text, hence the substitute.
    EXPECT_EQ(terminalCanPlaceCursor(c.name), c.placeable)
        << (c.name == nullptr ? "(none)" : c.name);
  }
}

}  // namespace
}  // namespace talmor
