// Statistics: every running figure of a run, with its fixed cell on the
// Processing Window, and the writers that put a figure into its cell.
//
// Counters, seconds, rates, on-line times and the cost are single-precision
// values; byte totals are 64-bit integers. Arrays are indexed by class as
// the window numbers them: pollClass 1-14, callerClass 0-16.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace talmor {

class TextScreen;

struct ScreenCell {
  int row;
  int column;
};

struct Statistics {
  static constexpr int kPollClasses = 14;
  static constexpr int kCallerClasses = 16;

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

  // Cursor to the cell, the value in the picture ("###", "##.#", ...) in the
  // current colour, then a line end. The colour is left as it was. The
  // figures may reach their cells later (see TextScreen::writeLater), so a
  // picture is a text that lives for the whole run (a literal).
  static void writeCount(TextScreen& screen, ScreenCell cell, double value,
                         std::string_view picture);
  // The five-column byte-total cell; leaves colour 2 on 0.
  static void writeByteTotal(TextScreen& screen, ScreenCell cell,
                             std::int64_t total);
  // The file-count cell ("###", or "####" from 1000); leaves 2 on 0.
  static void writeFileCount(TextScreen& screen, ScreenCell cell, double value);
  // The on-line time cell "mmm:ss"; leaves 2 on 0.
  static void writeOnlineTime(TextScreen& screen, ScreenCell cell, double major,
                              double minor);
  // The cost cell at 18, 72 for costTotal (nothing written while it is not
  // above 0); leaves 2 on 0.
  void writeCost(TextScreen& screen) const;

  // The cells of the per-class figures; a class outside 1-14 throws
  // Failure{9} (subscript out of range).
  static ScreenCell pollsOutCell(int pollClass);
  static ScreenCell pollsInCell(int pollClass);
  static ScreenCell bytesReceivedCell(int pollClass);
  static ScreenCell bytesSentCell(int pollClass);
  static ScreenCell rateSentCell(int pollClass);
  static ScreenCell rateReceivedCell(int pollClass);
  // No cell for class 0: returns false and leaves `cell` alone. A class
  // outside 0-16 throws Failure{9}.
  static bool callersCell(int callerClass, ScreenCell& cell);
};

// The cells of the single counters.
namespace cells {
inline constexpr ScreenCell kSuccessfulConnects{20, 29};
inline constexpr ScreenCell kRejects{21, 17};
inline constexpr ScreenCell kFailedCalls{21, 29};
inline constexpr ScreenCell kPollerErrors{20, 50};
inline constexpr ScreenCell kPollerHandshakeFailures{20, 50};
inline constexpr ScreenCell kPollingErrors{21, 50};
inline constexpr ScreenCell kPasswordErrors{20, 75};
inline constexpr ScreenCell kRxFileErrors{20, 64};
inline constexpr ScreenCell kTxFileErrors{21, 64};
inline constexpr ScreenCell kOtherErrors{21, 75};
inline constexpr ScreenCell kTxBundles{16, 49};
inline constexpr ScreenCell kTxPackets{16, 57};
inline constexpr ScreenCell kTxTics{16, 65};
inline constexpr ScreenCell kTxOtherFiles{16, 75};
inline constexpr ScreenCell kRxBundles{17, 49};
inline constexpr ScreenCell kRxPackets{17, 57};
inline constexpr ScreenCell kRxTics{17, 65};
inline constexpr ScreenCell kRxOtherFiles{17, 75};
inline constexpr ScreenCell kPollerOnline{18, 49};
inline constexpr ScreenCell kPollingOnline{18, 64};
inline constexpr ScreenCell kCost{18, 72};
}  // namespace cells

}  // namespace talmor
