// The two directions a file goes in and the two sides a call is made from.
#pragma once

namespace talmor {

enum class Direction { Sent, Received };
enum class CallSide { Incoming, Outgoing };

}  // namespace talmor
