// CallSummary: the end of a call that the analysis closes itself (its
// on-line time line, or the line that interrupted it).
//
// finish() writes the "Trans:" and "Online:" lines (a byte total below
// 10240 as the whole number and "b", otherwise as the exact number of
// kilobytes and "kb", both with the sign position: " 1234b",
// " 12.0556640625kb") and adds the call's cost
// to the cost cell when word 5 of the ending line carries an on-line time
// (holds a ":"), then clears the identification in any case. clearCall()
// only clears it (also used when a handshake failure ends the call).
#pragma once

#include <cstdint>
#include <string>

namespace talmor {

struct RemoteIdentity;
struct AnalysisContext;

struct CallSummary {
  // For the line that ended the call. May throw Failure (a report write,
  // or an overflow of the cost: code 6).
  static void finish(AnalysisContext& context);
  // Identified, connection written, unexpected passwords, AKA list and the
  // address search back to their start; nextAkaSlot stays.
  static void clearCall(RemoteIdentity& identity);
};

}  // namespace talmor
