// IncomingCall: follows one incoming call from its "RING" line to the line
// that ends it: lost, rejected, a human caller, or a mail session.
//
// A mail session's lines go through the SessionLines handlers and the
// transfer accounting in the session's order; it ends on its "From" line
// (on-line time, summary), on a line that starts something else
// (interrupted: "Poll ended abnormally" once the remote is known, a lost
// call before), or on a handshake failure in an error line.
#pragma once

namespace talmor {

struct AnalysisContext;

struct IncomingCall {
  // Called with the "RING" line current. On return the current line is the
  // last line read; it is handed back (LogReader::unread) when it belongs to what
  // follows (lost calls and interrupted sessions), otherwise left alone.
  // Throws like LogReader::next (EndOfLog, Aborted, Failure), and Aborted
  // from the error pause.
  static void run(AnalysisContext& context);
};

}  // namespace talmor
