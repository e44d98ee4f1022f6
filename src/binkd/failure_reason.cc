/*
 * Sorts the reason text of a failed session or call into one class by its leading words, then
 * turns that class into a label or a key. The tests run top to bottom and the first match wins.
 * The functions share no state, and the names they return are views of string literals, valid for
 * the whole run.
 */
#include "binkd/failure_reason.h"

namespace talmor {

FailureClass failureClassOf(std::string_view reason) {
  // substr shortens the count to what is there, so a reason shorter than the prefix compares
  // unequal instead of throwing; an empty reason ends as Other.
  auto starts = [reason](std::string_view prefix) {
    return reason.substr(0, prefix.size()) == prefix;
  };
  if (starts("recv: ") || starts("send: ")) return FailureClass::ConnectionClosed;
  if (starts("timeout")) return FailureClass::Timeout;
  // "`PWD': incorrect password", or the CRAM-MD5 answer in the quotes.
  if ((starts("`") && reason.find("': incorrect password") != std::string_view::npos) ||
      starts("incorrect password") || starts("unexpected password") || starts("Bad password")) {
    return FailureClass::Password;
  }
  if (starts("got M_BSY")) return FailureClass::Busy;
  // Without " busy" later in the text, such a reason matches none of the tests below either and
  // ends as Other.
  if (starts("Secure AKA ") && reason.find(" busy") != std::string_view::npos) {
    return FailureClass::Busy;
  }
  if (starts("rerror: ")) return FailureClass::RemoteError;
  if (starts("no AKAs in common") ||
      (starts("called ") && reason.find(", but remote has no such AKA") != std::string_view::npos)) {
    return FailureClass::NoCommonAka;
  }
  if (starts("connection to ")) return FailureClass::NotConnected;
  return FailureClass::Other;
}

std::string_view failureClassName(FailureClass reason) {
  switch (reason) {
    case FailureClass::ConnectionClosed: return "connection closed";
    case FailureClass::Timeout: return "timeout";
    case FailureClass::Password: return "password";
    case FailureClass::Busy: return "busy (M_BSY)";
    case FailureClass::RemoteError: return "remote's error";
    case FailureClass::NoCommonAka: return "no common AKA";
    case FailureClass::NotConnected: return "could not connect";
    // Leaves for the return below, which also serves a value outside the enum.
    case FailureClass::Other: break;
  }
  return "other";
}

std::string_view failureClassKey(FailureClass reason) {
  switch (reason) {
    case FailureClass::ConnectionClosed: return "connection_closed";
    case FailureClass::Timeout: return "timeout";
    case FailureClass::Password: return "password";
    case FailureClass::Busy: return "busy";
    case FailureClass::RemoteError: return "remote_error";
    case FailureClass::NoCommonAka: return "no_common_aka";
    case FailureClass::NotConnected: return "not_connected";
    case FailureClass::Other: break;
  }
  return "other";
}

}  // namespace talmor
