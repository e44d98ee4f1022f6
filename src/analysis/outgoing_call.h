// OutgoingCall: follows one call the mailer placed, from its "Calling" line
// to the line that ends it.
#pragma once

namespace talmor {

struct Run;

struct OutgoingCall {
  // Called with the "Calling" line current. On return the current line is
  // the last line read; linePending says whether the main loop examines it
  // again. Throws like LogReader::next.
  static void run(Run& run);
};

}  // namespace talmor
