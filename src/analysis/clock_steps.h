// The steps of the main loop that follow the log's dates and times: day
// lines, time stamps and the toss timing after "Mail received".
#pragma once

namespace talmor {

struct AnalysisContext;

// Day-separator step of the main loop, on a "----------" line: the first
// date (shown on the window, the message row blanked), the current date
// (which the next time stamp read takes as its date), and
// a new date copied into the report after an empty line. Throws Failure on
// a report write.
void daySeparatorStep(AnalysisContext& context);
// Time-stamp step of the main loop: the line's time stamp kept
// (LogClock::keepTimeStamp); the first one is kept with its date and shown
// on the window (WindowView::showFirstTime).
void timeStampStep(AnalysisContext& context);
// Toss timing for a "Mail received, errorlevel=" line: reads on to the next
// line whose word 2 holds a ":" (one-digit hours of it get a "0", in the
// line's word 2 too) and writes the "Toss:" line. A line handed back by a
// call analysis (LogReader::unread) stays handed back and the in-call flag
// is left as it is, so that the next pass examines the end line. Throws like
// LogReader::next (EndOfLog: no toss line) and Failure on a report write.
void tossTiming(AnalysisContext& context);

}  // namespace talmor
