// CallState: the working values of one call, cleared by the main loop
// before every line it examines.
#pragma once

#include <cstdint>
#include <string>

namespace talmor {

struct CallState {
  int inCall = 0;  // -1 while a call analysis follows a call
  std::string remoteName = " <Unknown> ";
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
    if (remoteName != " <Unknown> ") remoteName.assign(" <Unknown> ");
    callBytesSent = callBytesReceived = 0;
    callSecondsSent = callSecondsReceived = 0;
    callRateSent = callRateReceived = 0;
    fileSeconds = fileRate = 0;
  }
};

}  // namespace talmor
