// The two directions a file goes in and the two sides a call is made from:
// the analyses count by them and the window shows a figure of each. Plain
// names: nothing here throws.
#pragma once

namespace talmor {

enum class Direction { Sent, Received };
enum class CallSide { Incoming, Outgoing };

}  // namespace talmor
