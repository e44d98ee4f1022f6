#include "analysis/clock_steps.h"

#include <string_view>

#include "analysis/analysis_context.h"
#include "analysis/number_reading.h"
#include "platform/text_output.h"
#include "screen/number_format.h"
#include "screen/window_view.h"

namespace talmor {
namespace {

constexpr std::string_view kDayLineMark = "----------";
constexpr std::string_view kTossLabel = "                     Toss:   ";

// The date of a day line: words 2 to 5 joined by single blanks.
void readDate(const LineWords& line, std::string& date) {
  date.clear();
  for (int n = 2; n <= 5; ++n) {
    if (n > 2) date.push_back(' ');
    date.append(line.word(n));
  }
}

// A time text of 7 characters (one-digit hour) gets a leading "0".
void padHour(std::string& time) {
  if (time.size() == 7) time.insert(0, 1, '0');
}

// Seconds of a time text: its last 2 characters, characters 4 and 5 and its
// first 2 characters as seconds, minutes and hours.
std::int64_t secondsOf(std::string_view time) {
  const std::string_view hours = time.substr(0, 2);
  const std::string_view minutes = time.size() > 3 ? time.substr(3, 2) : "";
  const std::string_view seconds =
      time.size() >= 2 ? time.substr(time.size() - 2) : time;
  return roundHalfEven(readNumber(seconds) + readNumber(minutes) * 60 +
                       readNumber(hours) * 3600);
}

// A whole number without its sign position.
std::string bareNumber(std::int64_t value) {
  std::string text = joinedInteger(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace

void daySeparatorStep(AnalysisContext& context) {
  const LineWords& line = context.line();
  if (line.word(1) != kDayLineMark) return;
  LogClock& clock = context.logClock;

  readDate(line, clock.currentDate);
  clock.dateMoved = true;
  if (!clock.firstDateSeen) {
    clock.firstDate = clock.currentDate;
    clock.firstDateSeen = true;
    context.figures.firstDate(clock.firstDate);
  }
  if (clock.currentDate != clock.lastDateWritten) {
    context.report.endLine();
    context.report.writeLine(line.text());
  }
  clock.lastDateWritten = clock.currentDate;
}

void timeStampStep(AnalysisContext& context) {
  LogClock& clock = context.logClock;
  // Mostly the stamp the reader has just kept for this line.
  clock.keepTimeStamp(context.line().word(2));
  if (clock.firstTimeSeen || clock.lastTimeStamp.empty()) return;
  clock.firstTimeStamp = clock.lastTimeStamp;
  clock.firstTimeDate = clock.lastTimeDate;
  clock.firstTimeSeen = true;
  context.figures.firstTime(clock.firstTimeStamp);
}

void tossTiming(AnalysisContext& context) {
  std::string start = context.logClock.lastTimeStamp;
  padHour(start);

  // The toss ends at the next line whose time word holds a ":". The log
  // ending first (EndOfLog) leaves no toss line.
  do {
    context.reader.next();
  } while (context.line().word(2).find(':') == std::string_view::npos);
  std::string end(context.line().word(2));
  padHour(end);
  context.line().replaceWord(2, end);

  std::int64_t difference = secondsOf(end) - secondsOf(start);
  if (difference < 0) difference += 86400;  // past midnight
  const std::int64_t minutes = difference >= 60 ? difference / 60 : 0;
  const std::int64_t seconds = difference - minutes * 60;

  std::string secondsText = bareNumber(seconds);
  if (secondsText.size() == 1) secondsText.insert(0, 1, '0');

  TextOutput& report = context.report;
  report.write(kTossLabel);
  report.write(bareNumber(minutes));
  report.write(":");
  report.write(secondsText);
  report.write(", (");
  report.write(start);
  report.write(" - ");
  report.write(end);
  report.write(")");
  report.endLine();
}

}  // namespace talmor
