// FailureReason: the fixed classes that failed sessions and calls are
// counted in, told by the leading text of the reason (the texts carry the
// remote's own words, so they are never counted one by one).
#pragma once

#include <array>
#include <string_view>

namespace talmor {

enum class FailureClass {
  ConnectionClosed,  // "recv: ...", "send: ..." (the socket closed or reset)
  Timeout,           // "timeout!"
  Password,          // an incorrect or unexpected password
  Busy,              // "got M_BSY: ...", or the remote's AKA busy here
  RemoteError,       // "rerror: ..."
  NoCommonAka,       // no AKA in common, or the remote has not the one called
  NotConnected,      // "connection to ... failed": the call never connected
  Other,
};

inline constexpr int kFailureClasses = 8;

// The class of a reason text (the text after the line's ID).
FailureClass failureClassOf(std::string_view reason);
// "connection closed", "timeout", "password", "busy (M_BSY)", "remote's
// error", "no common AKA", "could not connect", "other".
std::string_view failureClassName(FailureClass reason);
// The JSON key: "connection_closed", "timeout", ...
std::string_view failureClassKey(FailureClass reason);

}  // namespace talmor
