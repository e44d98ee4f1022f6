// FileTransfer: the "Sent" and "Rcvd" lines of a mail session (one file
// each) and the "FREQ:" lines of an incoming one.
//
// account() adds a completely transferred file to the call's figures in
// CallState and to the figures of its speed class (pollClass) in
// Statistics and shows them; counts every file by its kind (mail bundle,
// packet, ticket, other); writes a "File:" line for files that are neither
// mail nor a request. On an outgoing call a file marked "(incomplete)" is a
// file error. Sizes are taken at full precision and added exactly to the
// 64-bit byte totals; seconds and rates are single-precision.
//
// Both may throw Failure (a report write, or an overflow: code 6).
#pragma once

#include <cstdint>
#include <string_view>

#include "figures/call_side.h"

namespace talmor {

struct AnalysisContext;

struct FileTransfer {
  // For the current line, whose word 3 is "Sent" or "Rcvd" (`direction`).
  static void account(AnalysisContext& context, Direction direction, CallSide side);
  // For the current line, whose word 3 is "FREQ:": the request line.
  static void writeRequestLine(AnalysisContext& context);

  // The three characters that tell a file's kind: of the last four
  // characters of the file name word (all of it when shorter), the first
  // three.
  static std::string_view fileKindText(std::string_view fileWord);
  // A byte total plus a size, rounded to the nearest whole number (a half
  // to the even neighbour), exactly. Throws Failure{6} past the 64-bit
  // range.
  static std::int64_t addSize(std::int64_t total, double size);
};

}  // namespace talmor
