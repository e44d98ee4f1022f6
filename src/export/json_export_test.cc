/*
 * Checks the JSON export at two levels: the text of one single-precision figure alone, and whole
 * documents written through a real output file. For a document, a test fills the statistics, the
 * clock and the node table by hand; JsonExport::write puts them into a file in a temporary
 * directory, which is closed, read back, matched against the schema and parsed. Values are
 * compared in the parsed document, while line breaks and the spelling of numbers are looked for in
 * the raw text, as parsing loses them. Each test builds its own records, so their order does not
 * matter.
 */
#include "export/json_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <map>
#include <random>
#include <string>

#include "analysis/log_clock.h"
#include "nodes/node_table.h"
#include "analysis/statistics.h"
#include "platform/open_files.h"
#include "platform/text_output.h"
#include "support/json_schema.h"
#include "support/temp_directory.h"

namespace talmor {
namespace {

// With no format given, std::to_chars takes the shorter of fixed and scientific notation, and
// fixed on a tie. So 16777216 stays fixed (8 characters against 13 for 1.6777216e+07), while 1e+20
// wins with 5 characters against 21 digits. An exponent has at least two digits, hence 1e-07.
TEST(JsonExport, SingleFiguresAsTheirShortestText) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {3.0f, "3"},
      {-1.0f, "-1"},
      {0.1f, "0.1"},
      {1234.5f, "1234.5"},
      {2623.4568f, "2623.4568"},
      {16777216.0f, "16777216"},
      {1e-7f, "1e-07"},
      {1e20f, "1e+20"},
      {1.0865147e+20f, "1.0865147e+20"},  // 1.0865147000000001e+20 as a double
      {3.4028235e38f, "3.4028235e+38"},
      {176.82036f, "176.82036"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonExport::singleText(c.value), c.text) << c.text;
}

TEST(JsonExport, EverySingleIsItsShortestTextThatReadsBack) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 random(15);
  for (int i = 0; i < 20000; ++i) {
    // Random bits rather than random values: they spread over signs and exponents, so that tiny
    // and huge figures come up as often as ordinary ones.
    const auto bits = static_cast<std::uint32_t>(random());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaNs (about one pattern in 256) have no JSON number, and a NaN would not even
    // compare equal to itself.
    if (!std::isfinite(value)) continue;
    const std::string text = JsonExport::singleText(value);
    float back = 0;
    // Read straight into a float, without a double in between that would round twice. The end
    // pointer must reach the end of the text, or only a leading part of it was compared.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    EXPECT_EQ(back, value) << text;
    char shortest[32];
    // std::to_chars writes no terminating zero, so the text's length comes from the returned end.
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    EXPECT_EQ(text, std::string_view(shortest, end - shortest));
  }
}

// The clock of a log read from "Mon 01 Jan 96," 0:09:31 to "Thu 04 Jan 96,"
// 6:46:51.
LogClock readClock() {
  LogClock clock;
  clock.firstDate = "Mon 01 Jan 96,";
  // This flag governs both dates: without it, first_date, last_date and their texts are all null,
  // whatever the strings hold.
  clock.firstDateSeen = true;
  clock.currentDate = "Thu 04 Jan 96,";
  clock.firstTimeStamp = "0:09:31";
  // Needed for first_time_text only; last_time_text goes by whether lastTimeStamp is empty.
  clock.firstTimeSeen = true;
  // The ISO times are formed from the two time dates, not from firstDate and currentDate, so these
  // must be set as well.
  clock.firstTimeDate = "Mon 01 Jan 96,";
  clock.lastTimeStamp = "6:46:51";
  clock.lastTimeDate = "Thu 04 Jan 96,";
  return clock;
}

// The document written for the records, checked against the schema.
nlohmann::json document(const Statistics& stats, const NodeTable& nodes, std::string* raw,
                        const LogClock& clock = readClock()) {
  TempDirectory h;
  OpenFiles openFiles;
  TextOutput file;
  file.create(h.path("S.JSON"), openFiles);
  // `period` keeps its default of false, so these documents have no "period" member.
  const JsonRunFacts facts{.programVersion = "2.11",
                           .producedAt = "1996-01-05T12:34:56+10:00",
                           .logPath = "/srv/fd/FD.LOG",
                           .reportPath = "/srv/fd/TALMOR.LOG",
                           .lineCounter = 3943};
  JsonExport::write(facts, clock, stats, nodes, file);
  file.close();
  *raw = h.readFile("S.JSON");
  // A mismatch is recorded and the test goes on; text that is no JSON at all makes the parse below
  // throw, which also fails the test.
  EXPECT_TRUE(matchesSchema(*raw));
  return nlohmann::json::parse(*raw);
}

TEST(JsonExport, TheDocumentNamesEveryFigure) {
  Statistics stats;
  stats.pollsOut[14] = 2;
  stats.pollsIn[1] = 3;
  // Larger than 32 bits can hold, so a narrowed byte total would show; the node's file below uses
  // the same size.
  stats.bytesSent[14] = 5000000000;
  stats.bytesReceived[2] = 7;
  stats.secondsSent[14] = 0.5f;
  stats.rateSent[14] = 0.1f;
  stats.callers[0] = 1;
  stats.callers[16] = 4;
  stats.successfulConnects = 5;
  stats.rejects = 6;
  stats.failedCalls = 7;
  stats.txBundles = 8;
  stats.rxOtherFiles = 9;
  stats.pollerHandshakeFailures = 10;
  stats.otherErrors = -1;
  stats.pollingOnlineMajor = 11;
  stats.pollingOnlineMinor = 12;
  stats.costTotal = 1234;
  NodeTable nodes;
  // The date and time given here come out as the row's last session; the name, file and cost that
  // follow belong to this session until endSession.
  nodes.beginSession(CallSide::Outgoing, "Tue 02 Jan 96,", "10:00:00");
  nodes.identify("1:2/3", "Caf\xC3\xA9 \"Zero\"");
  nodes.countFile(Direction::Sent, true, 5000000000);
  nodes.addCost(12.5);
  nodes.endSession(false);

  std::string raw;
  const nlohmann::json d = document(stats, nodes, &raw);
  EXPECT_EQ(d["format"], "talmor-statistics");
  EXPECT_EQ(d["format_version"], 3);
  EXPECT_EQ(d["mailer"], "frontdoor");
  EXPECT_EQ(d["program_version"], "2.11");
  EXPECT_EQ(d["produced_at"], "1996-01-05T12:34:56+10:00");
  EXPECT_EQ(d["log_path"], "/srv/fd/FD.LOG");
  EXPECT_EQ(d["report_path"], "/srv/fd/TALMOR.LOG");
  EXPECT_EQ(d["first_date"], "1996-01-01");
  EXPECT_EQ(d["first_date_text"], "Mon 01 Jan 96,");
  EXPECT_EQ(d["first_time"], "1996-01-01T00:09:31");
  EXPECT_EQ(d["first_time_text"], "0:09:31");
  EXPECT_EQ(d["last_date"], "1996-01-04");
  EXPECT_EQ(d["last_date_text"], "Thu 04 Jan 96,");
  EXPECT_EQ(d["last_time"], "1996-01-04T06:46:51");
  EXPECT_EQ(d["last_time_text"], "6:46:51");
  EXPECT_EQ(d["line_counter"], 3943);
  const nlohmann::json& s = d["statistics"];
  // Speed classes count from 1 but the array from 0: pollsOut[14] is found at index 13, whose
  // "class" is 14.
  ASSERT_EQ(s["speed_classes"].size(), 14u);
  EXPECT_EQ(s["speed_classes"][0]["label"], "<2.4");
  EXPECT_EQ(s["speed_classes"][0]["incoming_sessions"], 3);
  EXPECT_EQ(s["speed_classes"][1]["bytes_received"], 7);
  EXPECT_EQ(s["speed_classes"][13]["class"], 14);
  EXPECT_EQ(s["speed_classes"][13]["lowest_speed"], 33600);
  EXPECT_EQ(s["speed_classes"][13]["outgoing_sessions"], 2);
  EXPECT_EQ(s["speed_classes"][13]["bytes_sent"], 5000000000);
  EXPECT_EQ(s["speed_classes"][13]["sending_seconds"], 0.5);
  // Equal only because the text is "0.1": the single widened to a double would read as
  // 0.10000000149011612.
  EXPECT_EQ(s["speed_classes"][13]["rate_sent"], 0.1);
  // Here index and class agree, as class 0 has a row of its own with neither label nor speed: rows
  // 0 to 16 make 17.
  ASSERT_EQ(s["callers_by_speed"].size(), 17u);
  EXPECT_EQ(s["callers_by_speed"][0]["callers"], 1);
  EXPECT_TRUE(s["callers_by_speed"][0]["lowest_speed"].is_null());
  EXPECT_EQ(s["callers_by_speed"][16]["label"], "33.6");
  EXPECT_EQ(s["callers_by_speed"][16]["callers"], 4);
  EXPECT_EQ(s["successful_connects"], 5);
  EXPECT_EQ(s["rejects"], 6);
  EXPECT_EQ(s["failed_calls"], 7);
  EXPECT_EQ(s["files_sent"]["bundles"], 8);
  EXPECT_EQ(s["files_received"]["other"], 9);
  EXPECT_EQ(s["errors"]["poller_handshake_failures"], 10);
  EXPECT_EQ(s["errors"]["other_errors"], -1);
  // Major is minutes and minor is seconds: 11 and 12 give 672.
  EXPECT_EQ(s["polling_online_seconds"], 11 * 60 + 12);
  EXPECT_EQ(s["poller_online_seconds"], 0);
  EXPECT_EQ(s["cost_hundredths"], 1234);
  ASSERT_EQ(d["nodes"].size(), 1u);
  const nlohmann::json& n = d["nodes"][0];
  EXPECT_EQ(n["address"], "1:2/3");
  EXPECT_EQ(n["system"], "Caf\xC3\xA9 \"Zero\"");
  EXPECT_EQ(n["sessions_out"], 1);
  EXPECT_EQ(n["bytes_sent"], 5000000000);
  EXPECT_EQ(n["cost_hundredths"], 12.5);
  EXPECT_EQ(n["last_date"], "1996-01-02");
  EXPECT_EQ(n["last_date_text"], "Tue 02 Jan 96,");
  EXPECT_EQ(n["last_time"], "1996-01-02T10:00:00");
  EXPECT_EQ(n["last_time_text"], "10:00:00");
  // Whole figures are written without a point, single ones shortest.
  EXPECT_NE(raw.find("\"rate_sent\": 0.1,"), std::string::npos);
  // The comma belongs to the search, so "0.0" would not match.
  EXPECT_NE(raw.find("\"receiving_seconds\": 0,"), std::string::npos);
  // One line per node.
  EXPECT_NE(raw.find("\n    {\"address\":\"1:2/3\","), std::string::npos);
  EXPECT_EQ(raw.back(), '\n');
}

TEST(JsonExport, AnyTextOfTheLogStillMakesADocument) {
  NodeTable nodes;
  nodes.beginSession(CallSide::Incoming, "D\xFF", "1:00:00");
  nodes.identify("1:1/1", "Caf\xE9\x01");
  nodes.endSession(false);
  // Texts that look like the numbers' inner form stay texts.
  nodes.beginSession(CallSide::Incoming, "\x1f" "12", "\\u001f1");
  // This name spells out the very characters that the export searches for. The library escapes its
  // quote and its backslash, so two backslashes follow the quote in the raw text and the search,
  // which wants one, passes over it.
  nodes.identify("2:2/2", "\"\\u001f3\"");
  nodes.endSession(false);
  std::string raw;
  const nlohmann::json d = document(Statistics(), nodes, &raw);
  // Only the byte that is not UTF-8 is replaced; the control character after it is valid, is
  // escaped and reads back unchanged.
  EXPECT_EQ(d["nodes"][0]["system"], "Caf\xEF\xBF\xBD\x01");
  EXPECT_EQ(d["nodes"][0]["last_date_text"], "D\xEF\xBF\xBD");
  // The real mark byte is replaced before the library sees it; otherwise this text would come out
  // as the bare number 12.
  EXPECT_EQ(d["nodes"][1]["last_date_text"], "\xEF\xBF\xBD" "12");
  EXPECT_EQ(d["nodes"][1]["last_time_text"], "\\u001f1");
  // Neither reads as a date or time.
  EXPECT_TRUE(d["nodes"][1]["last_date"].is_null());
  EXPECT_TRUE(d["nodes"][1]["last_time"].is_null());
  EXPECT_EQ(d["nodes"][1]["system"], "\"\\u001f3\"");
}

// Each date and time in ISO form beside the log's text; null where the
// log gave none or it does not read.
TEST(JsonExport, DatesAndTimesInIsoFormBesideTheirTexts) {
  using Json = nlohmann::json;
  // Text and ISO form fail separately. In the last case lastTimeDate reads but "9999" is no time,
  // so last_time is null beside its text; the blank currentDate is still written as text, because
  // firstDateSeen decides and not the string.
  const struct {
    const char* what;
    LogClock clock;
    // first_date, first_date_text, first_time, first_time_text, then the
    // same four of the last ones.
    Json expected[8];
  } cases[] = {
      {"no line read", LogClock{}, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"four-digit years",
       LogClock{.firstDate = "Sun 31 Dec 2079,", .firstDateSeen = true,
                .currentDate = "Mon 01 Jan 1980,", .lastDateWritten = "",
                .firstTimeStamp = "23:59:59",
                .firstTimeSeen = true, .lastTimeStamp = "0:00:00",
                .firstTimeDate = "Sun 31 Dec 2079,", .lastTimeDate = "Mon 01 Jan 1980,"},
       {"2079-12-31", "Sun 31 Dec 2079,", "2079-12-31T23:59:59", "23:59:59", "1980-01-01",
        "Mon 01 Jan 1980,", "1980-01-01T00:00:00", "0:00:00"}},
      // Time stamps before the first day line have no date; the last one
      // read before the last day line keeps the day it was read on.
      {"times outside the day lines",
       LogClock{.firstDate = "Mon 01 Jan 96,", .firstDateSeen = true,
                .currentDate = "Tue 02 Jan 96,", .lastDateWritten = "",
                .firstTimeStamp = "23:00:00",
                .firstTimeSeen = true, .lastTimeStamp = "23:59:00",
                .firstTimeDate = "", .lastTimeDate = "Mon 01 Jan 96,"},
       {"1996-01-01", "Mon 01 Jan 96,", nullptr, "23:00:00", "1996-01-02", "Tue 02 Jan 96,",
        "1996-01-01T23:59:00", "23:59:00"}},
      {"texts that do not read",
       LogClock{.firstDate = "Mon 31 Feb 96,", .firstDateSeen = true,
                .currentDate = "   ", .lastDateWritten = "", .firstTimeStamp = "25:00:00",
                .firstTimeSeen = true,
                .lastTimeStamp = "9999", .firstTimeDate = "Mon 31 Feb 96,",
                .lastTimeDate = "Mon 01 Jan 96,"},
       {nullptr, "Mon 31 Feb 96,", nullptr, "25:00:00", nullptr, "   ", nullptr, "9999"}},
  };
  // In the order of `expected`, as one index serves both.
  const char* keys[] = {"first_date", "first_date_text", "first_time", "first_time_text",
                        "last_date",  "last_date_text",  "last_time",  "last_time_text"};
  for (const auto& c : cases) {
    std::string raw;
    const Json d = document(Statistics(), NodeTable(), &raw, c.clock);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d[keys[k]], c.expected[k]) << c.what << ": " << keys[k];
  }
}

// A node's last session: the date and time current when it began, each
// null where there was none or it does not read.
TEST(JsonExport, NodesLastSessionInIsoForm) {
  NodeTable nodes;
  nodes.beginSession(CallSide::Incoming, "", "");  // before any line with a date or time
  nodes.identify("1:1/1", "First");
  nodes.endSession(false);
  nodes.beginSession(CallSide::Incoming, "", "0:05:00");  // before any day line
  nodes.identify("2:2/2", "Second");
  nodes.endSession(false);
  nodes.beginSession(CallSide::Outgoing, "Wed 28 Feb 2024,", "9:05:00");
  nodes.identify("3:3/3", "Third");
  nodes.endSession(false);
  std::string raw;
  const nlohmann::json d = document(Statistics(), nodes, &raw);
  ASSERT_EQ(d["nodes"].size(), 3u);
  // Keyed by address, so that the checks do not depend on the table's sort order.
  std::map<std::string, nlohmann::json> rows;
  for (const nlohmann::json& row : d["nodes"]) rows[row["address"]] = row;
  EXPECT_TRUE(rows["1:1/1"]["last_date"].is_null());
  EXPECT_TRUE(rows["1:1/1"]["last_date_text"].is_null());
  EXPECT_TRUE(rows["1:1/1"]["last_time"].is_null());
  EXPECT_TRUE(rows["1:1/1"]["last_time_text"].is_null());
  EXPECT_TRUE(rows["2:2/2"]["last_date"].is_null());
  EXPECT_TRUE(rows["2:2/2"]["last_time"].is_null());
  EXPECT_EQ(rows["2:2/2"]["last_time_text"], "0:05:00");
  EXPECT_EQ(rows["3:3/3"]["last_date"], "2024-02-28");
  EXPECT_EQ(rows["3:3/3"]["last_date_text"], "Wed 28 Feb 2024,");
  // The one-digit hour of the log is padded to two digits in the ISO form.
  EXPECT_EQ(rows["3:3/3"]["last_time"], "2024-02-28T09:05:00");
}

// Paths that could not be made absolute are null.
TEST(JsonExport, PathsThatCouldNotBeNamedAreNull) {
  TempDirectory h;
  OpenFiles openFiles;
  TextOutput file;
  file.create(h.path("S.JSON"), openFiles);
  // Written without the helper above, whose facts always name both paths.
  const JsonRunFacts facts{.programVersion = "2.11",
                           .producedAt = "1996-01-05T12:34:56-03:30",
                           .logPath = std::nullopt,
                           .reportPath = std::nullopt,
                           .lineCounter = 0};
  JsonExport::write(facts, LogClock(), Statistics(), NodeTable(), file);
  file.close();
  const std::string raw = h.readFile("S.JSON");
  EXPECT_TRUE(matchesSchema(raw));
  const nlohmann::json d = nlohmann::json::parse(raw);
  EXPECT_TRUE(d["log_path"].is_null());
  EXPECT_TRUE(d["report_path"].is_null());
  EXPECT_EQ(d["produced_at"], "1996-01-05T12:34:56-03:30");
}

TEST(JsonExport, NoNodesGiveAnEmptyList) {
  std::string raw;
  const nlohmann::json d = document(Statistics(), NodeTable(), &raw);
  EXPECT_TRUE(d["nodes"].is_array());
  EXPECT_TRUE(d["nodes"].empty());
  // The export cuts the empty list off the document's head and writes the brackets itself, so with
  // no rows it needs a separate ending that keeps them together.
  EXPECT_NE(raw.find("\"nodes\": []\n}\n"), std::string::npos);
}

}  // namespace
}  // namespace talmor
