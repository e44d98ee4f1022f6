// The cells of the Processing Window's figures, and the writers that put a
// figure into its cell.
//
// Each cell names where its figure stands and the width of its picture
// ("###" or "####"). Only the window (WindowView) chooses cells: the
// analyses name the figure they show. A cell fits in one register: the
// figures are written for most lines of a session.
#pragma once

#include <cstdint>
#include <string_view>

#include "figures/call_side.h"
#include "figures/file_counts.h"
#include "figures/speed_classes.h"

namespace talmor {

class DeferredFigures;

struct ScreenCell {
  std::int16_t row;
  std::int16_t column;
  // The columns of its figure's text: the picture of a count ("###" or
  // "####", which showCount writes), 5 for a byte total, 6 for an on-line
  // time and the cost. A file count of 1000 or more takes one more.
  std::int32_t width = 3;
};

namespace cells {

inline constexpr ScreenCell kSuccessfulConnects{20, 29, 4};
inline constexpr ScreenCell kRejects{21, 17, 4};
inline constexpr ScreenCell kFailedCalls{21, 29, 4};
inline constexpr ScreenCell kPollerErrors{20, 50, 4};
inline constexpr ScreenCell kPollerHandshakeFailures{20, 50, 4};
inline constexpr ScreenCell kPollingErrors{21, 50, 4};
inline constexpr ScreenCell kPasswordErrors{20, 75, 3};
inline constexpr ScreenCell kRxFileErrors{20, 64, 3};
inline constexpr ScreenCell kTxFileErrors{21, 64, 3};
inline constexpr ScreenCell kOtherErrors{21, 75, 3};
inline constexpr ScreenCell kTxBundles{16, 49};
inline constexpr ScreenCell kTxPackets{16, 57};
inline constexpr ScreenCell kTxTics{16, 65};
inline constexpr ScreenCell kTxOtherFiles{16, 75};
inline constexpr ScreenCell kRxBundles{17, 49};
inline constexpr ScreenCell kRxPackets{17, 57};
inline constexpr ScreenCell kRxTics{17, 65};
inline constexpr ScreenCell kRxOtherFiles{17, 75};
inline constexpr ScreenCell kPollerOnline{18, 49, 6};
inline constexpr ScreenCell kPollingOnline{18, 64, 6};
inline constexpr ScreenCell kCost{18, 72, 6};

// The cells of the per-class figures; a class outside 1-14 throws
// Failure{9} (subscript out of range).
ScreenCell pollsOutCell(int pollClass);
ScreenCell pollsInCell(int pollClass);
ScreenCell bytesReceivedCell(int pollClass);
ScreenCell bytesSentCell(int pollClass);
ScreenCell rateSentCell(int pollClass);
ScreenCell rateReceivedCell(int pollClass);
// The file counts of a direction by kind.
ScreenCell fileCountCell(Direction direction, FileCount kind);
// No cell for class 0: returns false and leaves `cell` alone. A class
// outside 0-16 throws Failure{9}.
bool callersCell(int callerClass, ScreenCell& cell);

}  // namespace cells

// The writers put a figure into its cell as a deferred figure (its text
// formed when the screen matters), or at once where its text is not quickly
// measured. Each takes the figures' screen.
//
// Cursor to the cell, the value in the picture of the cell's width in the current
// colour, then a line end. The colour is left as it was.
void showCount(DeferredFigures& figures, ScreenCell cell, double value);
// The five-column byte-total cell (kilobytes, or megabytes with a white
// "M"); leaves colour 2 on 0.
void showByteTotal(DeferredFigures& figures, ScreenCell cell, std::int64_t total);
// The file-count cell ("###", or "####" from 1000); leaves 2 on 0.
void showFileCount(DeferredFigures& figures, ScreenCell cell, double value);
// The on-line time cell "mmm:ss"; leaves 2 on 0.
void showOnlineTime(DeferredFigures& figures, ScreenCell cell, double major, double minor);
// The cost cell for a cost total in hundredths (nothing written while it
// is not above 0, the cursor left at the cell); leaves 2 on 0.
void showCost(DeferredFigures& figures, float costTotal);

// The columns of the text each writer above puts from its cell on (past
// the cell, for a text too wide for it), for the same figure: 0 where the
// cost writes nothing, and where an on-line time is not one run of
// columns (written piece by piece).
int countLength(ScreenCell cell, double value);
int byteTotalLength(std::int64_t total);
int fileCountLength(double value);
int onlineTimeLength(double major, double minor);
int costLength(float costTotal);

}  // namespace talmor
