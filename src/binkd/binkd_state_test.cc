/*
 * Checks that a reading of a binkd log, saved between two lines, goes on from its bytes with no
 * difference, and that bytes which are no such state are refused with the target records
 * untouched. A Reading owns one full set of records and feeds them line by line; its state() turns
 * them into bytes, so two readings are compared by comparing strings. Sessions that have ended are
 * no longer among the open ones, so a Recorder keeps them as texts for a second comparison.
 */
#include "binkd/binkd_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nodes/node_table.h"
#include "binkd/binkd_analysis.h"
#include "binkd/binkd_report.h"
#include "binkd/binkd_statistics.h"
#include "platform/record_coding.h"
#include "platform/text_output.h"
#include "platform/text_screen.h"
#include "screen/live_window.h"

namespace talmor {
namespace {

// What the sink heard, one text per session or failed call.
class Recorder final : public BinkdSessionSink {
 public:
  // One text per session lets whole lists of sessions be compared with a single EXPECT_EQ. Without
  // "done" the result is "unfinished", and the end's message is not looked at.
  void sessionEnded(const BinkdSession& s, const BinkdEnd& end) override {
    std::ostringstream text;
    text << s.id << ' ' << s.firstAddress() << ' ' << s.systemName << ' ' << s.host << ' '
         << (!end.done ? "unfinished" : (end.message.ok ? "OK" : "failed")) << ' '
         << s.startDate.year << '-' << s.startDate.month << '-' << s.startDate.day << ' '
         << s.startTime << ' ' << end.seconds << "s files=" << s.fileCount << ' ' << s.lastError;
    for (std::size_t i = 0; i < s.fileCount; ++i) text << ' ' << s.files[i].name;
    events.push_back(text.str());
  }
  void callFailed(const CivilDate& date, std::string_view time, std::string_view address,
                  std::string_view reason) override {
    events.push_back("call " + std::string(address) + " " + std::to_string(date.year) + " " +
                     std::string(time) + " " + std::string(reason));
  }
  std::vector<std::string> events;
};

// The records of one reading, fed lines one by one.
struct Reading {
  TextScreen screen;
  LiveWindow window;
  BinkdStatistics stats;
  NodeTable nodes;
  Recorder sink;
  // The analysis is bound to stats, nodes and sink, so these are declared above it: members are
  // built in that order and destroyed in the reverse one.
  BinkdAnalysis analysis{stats, nodes, sink};
  TextOutput output;
  BinkdReport report{output};
  BinkdPlace place;
  // Not part of the BinkdRecords, so a restore does not fill it: after one, resume() must be
  // called with the year and month of the restored place.
  YearTrack years;

  void start(int year) {
    years.start(year);
    place.year = year;
  }
  BinkdRecords records() { return {screen, window, stats, analysis, report, nodes, place}; }
  void line(const std::string& text) {
    window.show(screen, text);
    // Counted before parsing, so that unreadable lines count too. The saved state gives this
    // number first, and the other counts are checked against it.
    ++stats.lines;
    BinkdLine line;
    if (BinkdLine::parse(text, line)) {
      place.lastDay = line.day;
      // yearOf() has to run before year() and lastMonth() are read below, so that the place stands
      // at this line and not at the one before.
      analysis.line(line, years.yearOf(line.month));
      place.year = years.year();
      place.lastMonth = years.lastMonth();
    } else {
      analysis.unreadable(text);
    }
  }
  std::string state() {
    std::string bytes;
    RecordWriter out(bytes);
    BinkdState::save(records(), out);
    return bytes;
  }
};

std::vector<std::string> fixtureLines() {
  // Binary mode leaves the bytes as they are, so a carriage return before the line end would stay
  // in the text.
  std::ifstream in(std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/forms.log",
                   std::ios::binary);
  std::vector<std::string> lines;
  for (std::string text; std::getline(in, text);) lines.push_back(text);
  return lines;
}

const auto kAnyPlace = [](BinkdPlace&) { return true; };
constexpr BinkdLimits kWide{.bytes = 1 << 20};

// A reading cut after any line and taken up again from its state ends as
// the reading whole does: the same sessions handed on after the cut (those
// open at the cut among them), the same figures, table and place.
TEST(BinkdState, AReadingTakenUpFromItsStateEndsAsTheWholeReading) {
  const std::vector<std::string> lines = fixtureLines();
  ASSERT_GT(lines.size(), 40u);
  Reading whole;
  whole.start(2026);
  std::vector<std::size_t> eventsAt;
  for (const std::string& text : lines) {
    // Entry i is the number of events heard before line i, which is what a reading cut at i has
    // already handed on. The push after the loop adds the entry for a cut behind the last line.
    eventsAt.push_back(whole.sink.events.size());
    whole.line(text);
  }
  // Taken before finish(), as the resumed readings are compared before theirs. What finish() hands
  // on then counts as coming after every cut.
  const std::string wholeState = whole.state();
  eventsAt.push_back(whole.sink.events.size());
  whole.analysis.finish();
  // Both ends are included: cut 0 saves a reading that has seen no line, and the last cut leaves
  // nothing to read after the restore.
  for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
    auto first = std::make_unique<Reading>();
    first->start(2026);
    for (std::size_t i = 0; i < cut; ++i) first->line(lines[i]);
    const std::string saved = first->state();
    auto second = std::make_unique<Reading>();
    RecordReader in(saved);
    ASSERT_TRUE(BinkdState::restore(in, second->records(), kWide, kAnyPlace)) << cut;
    // Saving straight after the restore must give the same bytes, which shows a lost or altered
    // field before further lines can hide it.
    EXPECT_TRUE(second->state() == saved) << cut;
    second->years.resume(second->place.year, second->place.lastMonth);
    for (std::size_t i = cut; i < lines.size(); ++i) second->line(lines[i]);
    EXPECT_TRUE(second->state() == wholeState) << cut;
    second->analysis.finish();
    // The second sink starts empty, so it must hold just the tail of the whole reading's events:
    // with 3 events before the cut and 8 in all, the last 5.
    EXPECT_EQ(second->sink.events, std::vector<std::string>(whole.sink.events.begin() + eventsAt[cut],
                                                            whole.sink.events.end()))
        << cut;
  }
}

// The state a reading of the fixture's first lines leaves (two sessions
// open), changed in one record: none of them is a state, and the
// records it is read into stay as they were.
TEST(BinkdState, AValueOutOfItsRangeIsNoState) {
  const std::vector<std::string> lines = fixtureLines();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Where the line count is the bound, the change goes to stats.lines + 1, the first value past
  // it; likewise 86400 is the first second past a day that ends at 86399.
  const struct {
    const char* name;
    std::function<void(Reading&)> change;
  } cases[] = {
      {"count past the lines read", [](Reading& r) { r.stats.sessionsIn[0] = r.stats.lines + 1; }},
      {"negative count", [](Reading& r) { r.stats.failures[2] = -1; }},
      {"negative bytes", [](Reading& r) { r.stats.bytesSent = -1; }},
      {"bytes past any total", [](Reading& r) { r.stats.hourBytes[3] = std::int64_t{1} << 62; }},
      {"on-line time not a number", [](Reading& r) { r.stats.onlineSeconds = kNaN; }},
      {"negative transfer time", [](Reading& r) { r.stats.secondsSent = -1; }},
      {"month 13", [](Reading& r) { r.stats.lastDate.month = 13; }},
      {"date half given", [](Reading& r) { r.stats.firstDate.day = 0; }},
      {"place's year 10000", [](Reading& r) { r.place.year = 10000; }},
      {"more days than lines", [](Reading& r) { r.stats.days.resize(r.stats.lines + 1); }},
      {"text longer than the bytes read",
       [](Reading& r) { r.analysis.sessions().at(0).host.assign(kWide.bytes + 1, 'h'); }},
      {"second past the day", [](Reading& r) { r.analysis.sessions().at(0).startSecond = 86400; }},
      {"direction that is none",
       [](Reading& r) { r.analysis.sessions().at(0).direction = static_cast<BinkdDirection>(3); }},
      {"file kind that is none",
       [](Reading& r) {
         BinkdSession& s = r.analysis.sessions().at(0);
         // addFile() raises fileCount, which brings the bad kind into the used part of the list;
         // entries past the count are not written.
         s.addFile().kind = static_cast<BinkdFile::Kind>(7);
       }},
      {"file lines past the lines read",
       [](Reading& r) { r.analysis.sessions().at(1).fileLinesSent = r.stats.lines + 1; }},
      {"node failures past the lines read",
       [](Reading& r) {
         // The loop includes i == lines, so the node gets lines + 1 failed calls, one more than
         // the limit given to the node table.
         for (std::int64_t i = 0; i <= r.stats.lines; ++i) r.nodes.countFailedCall("9:9/9");
       }},
  };
  // The first cut with two sessions open.
  std::size_t cut = 0;
  {
    Reading look;
    look.start(2026);
    while (cut < lines.size() && look.analysis.sessions().openCount() < 2) look.line(lines[cut++]);
    // The changes reach for at(0) and at(1), so both must exist before any case runs.
    ASSERT_EQ(look.analysis.sessions().openCount(), 2u);
  }
  for (const auto& c : cases) {
    Reading first;
    first.start(2026);
    for (std::size_t i = 0; i < cut; ++i) first.line(lines[i]);
    // Each case reads the lines afresh, so its state differs from a good one in this change alone.
    c.change(first);
    std::string forged;
    RecordWriter out(forged);
    // A text past the limit is saved as it stands (see the save).
    BinkdState::save(first.records(), out);
    Reading other;
    // Another year and one line read make these records neither empty nor equal to the forged
    // ones, so a restore that wrote only a part of them would show in the comparison.
    other.start(2000);
    other.line(lines[0]);
    const std::string before = other.state();
    RecordReader in(forged);
    EXPECT_FALSE(BinkdState::restore(in, other.records(), kWide, kAnyPlace)) << c.name;
    EXPECT_TRUE(other.state() == before) << c.name;
  }
}

TEST(BinkdState, CutShortOrLongerIsNoStateAndThePlaceMayBeRefused) {
  const std::vector<std::string> lines = fixtureLines();
  Reading first;
  first.start(2026);
  for (std::size_t i = 0; i < 30; ++i) first.line(lines[i]);
  const std::string saved = first.state();
  // Every seventh length is tried, from the empty input up to just short of the whole.
  for (std::size_t size = 0; size < saved.size(); size += 7) {
    Reading other;
    RecordReader in(std::string_view(saved).substr(0, size));
    EXPECT_FALSE(BinkdState::restore(in, other.records(), kWide, kAnyPlace)) << size;
    EXPECT_EQ(other.stats.lines, 0) << size;
  }
  Reading longer;
  // All fields read well here; the byte left over is what makes atEnd() false.
  const std::string extra = saved + "x";
  RecordReader past(extra);
  EXPECT_FALSE(BinkdState::restore(past, longer.records(), kWide, kAnyPlace));
  // The place is seen before anything is put in place: refused, nothing
  // changes; taken, its year as set.
  Reading refused;
  RecordReader again(saved);
  int seenYear = 0;
  EXPECT_FALSE(BinkdState::restore(again, refused.records(), kWide, [&](BinkdPlace& place) {
    seenYear = place.year;
    return false;
  }));
  // The reading began in 2026, so 2027 shows that the callback gets the decoded place, moved on by
  // the lines, and not the start year.
  EXPECT_EQ(seenYear, 2027);
  EXPECT_EQ(refused.stats.lines, 0);
  Reading taken;
  RecordReader once(saved);
  EXPECT_TRUE(BinkdState::restore(once, taken.records(), kWide, [](BinkdPlace& place) {
    // The callback changes the decoded place, which is copied into the records only after it
    // returns true.
    place.year = 2030;
    return true;
  }));
  EXPECT_EQ(taken.place.year, 2030);
  EXPECT_EQ(taken.stats.lines, 30);
  // The bytes read bound the lines too.
  Reading few;
  RecordReader small(saved);
  // A log of 20 bytes has at most 21 lines, the last without a line end, so a state that claims 30
  // is refused.
  EXPECT_FALSE(BinkdState::restore(small, few.records(), BinkdLimits{.bytes = 20}, kAnyPlace));
}

}  // namespace
}  // namespace talmor
