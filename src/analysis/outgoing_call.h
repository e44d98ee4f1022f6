// OutgoingCall: follows one call the mailer placed, from its "Calling" line
// to the line that ends it.
//
// The report block opens with the polling line (the polled name taken from
// the "Calling" line), which stays open until the connection text, the "="
// line of a failed call, or "Aborted" completes it. A mail session's lines
// go through the SessionLines handlers and the transfer accounting; it ends
// on its "To" line, on a line that starts something else ("Poll ended
// abnormally"), or on a handshake failure in an error line.
#pragma once

#include <string>

namespace talmor {

class LineWords;
struct AnalysisContext;

struct OutgoingCall {
  // Called with the "Calling" line current. On return the current line is
  // the last line read; it is handed back (LogReader::unread) after an interruption, a "To"
  // line and a call without connection, and left alone after a handshake
  // failure. Throws like LogReader::next (EndOfLog, Aborted, Failure), and
  // Aborted from the error pause.
  static void run(AnalysisContext& context);

  // The polled name of a "Calling" line: a blank and words 4 to n-1 joined
  // by blanks, without the last character of word n-1 (n the last word).
  static void polledName(const LineWords& line, std::string& name);
};

}  // namespace talmor
