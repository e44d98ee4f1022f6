// Statistics: every running figure of a run.
//
// Counters, seconds, rates, on-line times and the cost are single-precision
// values; byte totals are 64-bit integers. Arrays are indexed by class as
// the window numbers them (figures/speed_classes.h): pollClass 1-14,
// callerClass 0-16.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "figures/speed_classes.h"

namespace talmor {

struct Statistics {
  static constexpr int kPollClasses = talmor::kPollClasses;
  static constexpr int kCallerClasses = talmor::kCallerClasses;

  int pollClass = 1;    // 1-14 once a connection has been seen
  int callerClass = 0;  // 0 until a connection of 300 or more

  std::array<float, kPollClasses + 1> pollsOut{};
  std::array<float, kPollClasses + 1> pollsIn{};
  std::array<std::int64_t, kPollClasses + 1> bytesReceived{};
  std::array<std::int64_t, kPollClasses + 1> bytesSent{};
  std::array<float, kPollClasses + 1> secondsReceived{};
  std::array<float, kPollClasses + 1> secondsSent{};
  std::array<float, kPollClasses + 1> rateSent{};
  std::array<float, kPollClasses + 1> rateReceived{};
  std::array<float, kCallerClasses + 1> callers{};  // callers[0] has no cell

  float successfulConnects = 0;
  float rejects = 0;
  float failedCalls = 0;
  float pollerErrors = 0;
  float pollerHandshakeFailures = 0;
  float pollingErrors = 0;
  float passwordErrors = 0;
  float rxFileErrors = 0;
  float txFileErrors = 0;
  float otherErrors = 0;
  float txBundles = 0, txPackets = 0, txTics = 0, txOtherFiles = 0;
  float rxBundles = 0, rxPackets = 0, rxTics = 0, rxOtherFiles = 0;
  float pollerOnlineMajor = 0, pollerOnlineMinor = 0;
  float pollingOnlineMajor = 0, pollingOnlineMinor = 0;
  float costTotal = 0;  // hundredths of the currency unit

  // Sets pollClass and callerClass from the speed word of a CONNECT line:
  // the highest class of each scale whose threshold the word's prefix
  // reaches. A negative speed counts as 0 (poll class 1); a speed below 300
  // or none leaves callerClass as it was.
  void setSpeedClasses(std::string_view speedWord);
};


}  // namespace talmor
