// IncomingCall: follows one incoming call from its "RING" line to the line
// that ends it: lost, rejected, a human caller, or a mail session.
#pragma once

namespace talmor {

struct Run;

struct IncomingCall {
  // Called with the "RING" line current. On return the current line is the
  // last line read; linePending is 1 when that line belongs to what follows.
  // Throws like LogReader::next.
  static void run(Run& run);
};

}  // namespace talmor
