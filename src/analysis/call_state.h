// CallState: the working values of one call, cleared by the main loop
// before every line it examines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmor {

struct CallState {
  static constexpr std::string_view kUnknownName = " <Unknown> ";

  int inCall = 0;  // -1 while a call analysis follows a call
  std::string remoteName{kUnknownName};
  std::int64_t callBytesSent = 0;
  std::int64_t callBytesReceived = 0;
  float callSecondsSent = 0;
  float callSecondsReceived = 0;
  float callRateSent = 0;
  float callRateReceived = 0;
  float fileSeconds = 0;
  float fileRate = 0;

  void clear() {
    inCall = 0;
    // Compared as a view of known length: the bytes are compared in place,
    // without a library call (this runs for every line).
    if (std::string_view(remoteName) != kUnknownName) remoteName.assign(kUnknownName);
    callBytesSent = callBytesReceived = 0;
    callSecondsSent = callSecondsReceived = 0;
    callRateSent = callRateReceived = 0;
    fileSeconds = fileRate = 0;
  }
};

}  // namespace talmor
