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
#include "platform/field_list.h"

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
  void setSpeedClasses(std::string_view speedWord) { takeSpeedClasses(speedClassesOf(speedWord)); }
  // The classes a speed word gives: its poll class, and its caller class
  // or 0 for one that leaves callerClass as it was.
  struct SpeedClasses {
    int poll;
    int caller;
  };
  static SpeedClasses speedClassesOf(std::string_view speedWord);
  void takeSpeedClasses(SpeedClasses classes) {
    pollClass = classes.poll;
    if (classes.caller != 0) callerClass = classes.caller;
  }

  // The figures in the order they are kept, named as the exports name
  // them. Every reading keeps them finite (a value that is not ends the run
  // with an overflow); a count changes by one at most per line read (some
  // are taken back by one, so a hostile log may leave one below 0); the
  // byte totals stay in the 64-bit range summed.
  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("poll_class", s.pollClass, field::Range{1, kPollClasses});
    v("caller_class", s.callerClass, field::Range{0, kCallerClasses});
    v("outgoing_sessions", s.pollsOut, field::Count{});
    v("incoming_sessions", s.pollsIn, field::Count{});
    v("bytes_received", s.bytesReceived, field::Total{});
    v("bytes_sent", s.bytesSent, field::Total{});
    v("receiving_seconds", s.secondsReceived, field::Finite{});
    v("sending_seconds", s.secondsSent, field::Finite{});
    v("rate_sent", s.rateSent, field::Finite{});
    v("rate_received", s.rateReceived, field::Finite{});
    v("callers", s.callers, field::Count{});
    v("successful_connects", s.successfulConnects, field::Count{});
    v("rejects", s.rejects, field::Count{});
    v("failed_calls", s.failedCalls, field::Count{});
    v("poller_errors", s.pollerErrors, field::Count{});
    v("poller_handshake_failures", s.pollerHandshakeFailures, field::Count{});
    v("polling_errors", s.pollingErrors, field::Count{});
    v("password_errors", s.passwordErrors, field::Count{});
    v("received_file_errors", s.rxFileErrors, field::Count{});
    v("sent_file_errors", s.txFileErrors, field::Count{});
    v("other_errors", s.otherErrors, field::Count{});
    v("bundles_sent", s.txBundles, field::Count{});
    v("packets_sent", s.txPackets, field::Count{});
    v("tics_sent", s.txTics, field::Count{});
    v("other_files_sent", s.txOtherFiles, field::Count{});
    v("bundles_received", s.rxBundles, field::Count{});
    v("packets_received", s.rxPackets, field::Count{});
    v("tics_received", s.rxTics, field::Count{});
    v("other_files_received", s.rxOtherFiles, field::Count{});
    v("poller_online_major", s.pollerOnlineMajor, field::Finite{});
    v("poller_online_minor", s.pollerOnlineMinor, field::Finite{});
    v("polling_online_major", s.pollingOnlineMajor, field::Finite{});
    v("polling_online_minor", s.pollingOnlineMinor, field::Finite{});
    v("cost_hundredths", s.costTotal, field::Finite{});
  }
};


}  // namespace talmor
