#include "export/json_export.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "analysis/log_clock.h"
#include "analysis/log_dates.h"
#include "nodes/node_table.h"
#include "analysis/statistics.h"
#include "figures/speed_classes.h"
#include "platform/field_list.h"
#include "platform/product_texts.h"
#include "platform/text_output.h"

namespace talmor {
namespace {

using Json = nlohmann::ordered_json;

// Numbers are written as the shortest text that reads back as the same
// value, as std::to_chars forms it. The library writes a double with up to
// 17 digits (1.0865147000000001e+20 for the single 1.0865147e+20), so a
// number goes into the document as a string of that text behind a mark,
// and the mark's strings are turned into the bare texts when the document
// is written. No other string can hold the mark (see text).
constexpr char kNumberMark = '\x1f';
// How a marked string comes out of the library: its opening quote and the
// mark as an escaped control character.
constexpr std::string_view kMarkedText = "\"\\u001f";

template <typename T>
Json exactNumber(T value) {
  char buffer[64];
  buffer[0] = kNumberMark;
  const auto result = std::to_chars(buffer + 1, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A single-precision figure.
Json single(float value) { return exactNumber(value); }

// A sum of the node table, kept in double precision.
Json real(double value) { return exactNumber(value); }

// A text of the log or the command line. A byte that is the number mark is
// written as U+FFFD, like a byte that is not UTF-8.
std::string text(std::string_view bytes) {
  std::string copy;
  copy.reserve(bytes.size());
  for (const char c : bytes) {
    if (c == kNumberMark) {
      copy += "\xEF\xBF\xBD";
    } else {
      copy.push_back(c);
    }
  }
  return copy;
}

// An on-line time the statistics keep as minutes and seconds, in seconds.
// Both are single-precision figures: the sum is exact in double precision.
Json onlineSeconds(float minutes, float seconds) {
  return real(60.0 * double(minutes) + double(seconds));
}

// A text of the log, or null where the log gave none.
Json textOrNull(bool given, std::string_view bytes) {
  if (!given) return nullptr;
  return text(bytes);
}

Json isoOrNull(const std::optional<std::string>& iso) {
  if (!iso) return nullptr;
  return *iso;
}

Json statisticsOf(const Statistics& s) {
  // The names of the figures that the statistics' field list gives them.
  const auto name = [&s](const auto& figure) { return fieldName(s, figure); };
  Json classes = Json::array();
  for (int c = 1; c <= Statistics::kPollClasses; ++c) {
    const SpeedClass& k = kPollSpeedClasses[c - 1];
    classes.push_back(Json{{"class", c},
                           {"label", text(k.label)},
                           {"lowest_speed", k.lowestSpeed},
                           {name(s.pollsOut), single(s.pollsOut[c])},
                           {name(s.pollsIn), single(s.pollsIn[c])},
                           {name(s.bytesSent), s.bytesSent[c]},
                           {name(s.bytesReceived), s.bytesReceived[c]},
                           {name(s.secondsSent), single(s.secondsSent[c])},
                           {name(s.secondsReceived), single(s.secondsReceived[c])},
                           {name(s.rateSent), single(s.rateSent[c])},
                           {name(s.rateReceived), single(s.rateReceived[c])}});
  }
  Json callers = Json::array();
  callers.push_back(Json{{"class", 0},
                         {"label", nullptr},
                         {"lowest_speed", nullptr},
                         {name(s.callers), single(s.callers[0])}});
  for (int k = 1; k <= Statistics::kCallerClasses; ++k) {
    const SpeedClass& c = kCallerSpeedClasses[k - 1];
    callers.push_back(Json{{"class", k},
                           {"label", text(c.label)},
                           {"lowest_speed", c.lowestSpeed},
                           {name(s.callers), single(s.callers[k])}});
  }
  // Counts that the document gives under names of its own: the files by
  // kind, in a group per direction.
  return Json{
      {"speed_classes", classes},
      {"callers_by_speed", callers},
      {name(s.successfulConnects), single(s.successfulConnects)},
      {name(s.rejects), single(s.rejects)},
      {name(s.failedCalls), single(s.failedCalls)},
      {"files_sent",
       Json{{"bundles", single(s.txBundles)},
            {"packets", single(s.txPackets)},
            {"tics", single(s.txTics)},
            {"other", single(s.txOtherFiles)}}},
      {"files_received",
       Json{{"bundles", single(s.rxBundles)},
            {"packets", single(s.rxPackets)},
            {"tics", single(s.rxTics)},
            {"other", single(s.rxOtherFiles)}}},
      {"errors",
       Json{{name(s.pollerErrors), single(s.pollerErrors)},
            {name(s.pollerHandshakeFailures), single(s.pollerHandshakeFailures)},
            {name(s.pollingErrors), single(s.pollingErrors)},
            {name(s.passwordErrors), single(s.passwordErrors)},
            {name(s.rxFileErrors), single(s.rxFileErrors)},
            {name(s.txFileErrors), single(s.txFileErrors)},
            {name(s.otherErrors), single(s.otherErrors)}}},
      {"poller_online_seconds", onlineSeconds(s.pollerOnlineMajor, s.pollerOnlineMinor)},
      {"polling_online_seconds", onlineSeconds(s.pollingOnlineMajor, s.pollingOnlineMinor)},
      {name(s.costTotal), single(s.costTotal)},
  };
}

// The document's text: texts that are not UTF-8 get U+FFFD for their
// faulty bytes, marked numbers become their bare texts.
std::string dumped(const Json& value, int indent) {
  const std::string raw = value.dump(indent, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  for (std::size_t mark = raw.find(kMarkedText); mark != std::string::npos;
       mark = raw.find(kMarkedText, at)) {
    out.append(raw, at, mark - at);
    const std::size_t start = mark + kMarkedText.size();
    const std::size_t end = raw.find('"', start);  // a number's text holds no quote
    out.append(raw, start, end - start);
    at = end + 1;
  }
  out.append(raw, at, std::string::npos);
  return out;
}

}  // namespace

std::string JsonExport::singleText(float value) { return dumped(single(value), -1); }

void JsonExport::write(const JsonRunFacts& facts, const LogClock& clock, const Statistics& stats,
                       const NodeTable& nodes, TextOutput& file) {
  const auto path = [](const std::optional<std::string>& host) -> Json {
    if (!host) return nullptr;
    return text(*host);
  };
  // Before the first day line there is no date; a time stamp read before
  // it has none either.
  const bool dated = clock.firstDateSeen;
  // The texts of the log's dates and times under the names that the
  // clock's field list gives them.
  const auto name = [&clock](const std::string& text) { return fieldName(clock, text); };
  Json document{
      {"format", "talmor-statistics"},
      {"format_version", kFormatVersion},
      {"mailer", "frontdoor"},
      {"program", kProductName},
      {"program_version", text(facts.programVersion)},
      {"produced_at", text(facts.producedAt)},
      {"log_path", path(facts.logPath)},
      {"report_path", path(facts.reportPath)},
      {"first_date", dated ? isoOrNull(LogDates::isoDate(clock.firstDate)) : nullptr},
      {name(clock.firstDate), textOrNull(dated, clock.firstDate)},
      {"first_time", isoOrNull(LogDates::isoDateTime(clock.firstTimeDate, clock.firstTimeStamp))},
      {name(clock.firstTimeStamp), textOrNull(clock.firstTimeSeen, clock.firstTimeStamp)},
      {"last_date", dated ? isoOrNull(LogDates::isoDate(clock.currentDate)) : nullptr},
      {name(clock.currentDate), textOrNull(dated, clock.currentDate)},
      {"last_time", isoOrNull(LogDates::isoDateTime(clock.lastTimeDate, clock.lastTimeStamp))},
      {name(clock.lastTimeStamp), textOrNull(!clock.lastTimeStamp.empty(), clock.lastTimeStamp)},
      {"line_counter", facts.lineCounter},
  };
  if (facts.period) {
    const auto day = [](std::string_view iso) { return iso.empty() ? Json(nullptr) : Json(text(iso)); };
    document["period"] = Json{{"since", day(facts.since)}, {"until", day(facts.until)}};
  }
  document["statistics"] = statisticsOf(stats);
  document["nodes"] = Json::array();
  // The document up to the empty node list, which ends it: the rows go in
  // its place, one at a time.
  std::string head = dumped(document, 2);
  constexpr std::string_view kEmptyList = "[]\n}";
  head.resize(head.size() - kEmptyList.size());
  file.write(head);

  const std::vector<NodeListing> rows = nodes.sorted();
  const std::vector<std::string>& dates = nodes.dates();
  // One object for every row, its members set in place (no look-up): all
  // of them made first, as the object keeps them in one array.
  Json row = Json::object();
  for (const char* key : {"address", "system", "sessions_in", "sessions_out", "failed_sessions",
                          "bytes_sent", "bytes_received", "files_sent", "files_received",
                          "incomplete_sent", "incomplete_received", "online_seconds",
                          "cost_hundredths", "last_date", "last_date_text", "last_time",
                          "last_time_text"}) {
    row[key] = nullptr;
  }
  Json& address = row["address"];
  Json& system = row["system"];
  Json& sessionsIn = row["sessions_in"];
  Json& sessionsOut = row["sessions_out"];
  Json& failed = row["failed_sessions"];
  Json& bytesSent = row["bytes_sent"];
  Json& bytesReceived = row["bytes_received"];
  Json& filesSent = row["files_sent"];
  Json& filesReceived = row["files_received"];
  Json& incompleteSent = row["incomplete_sent"];
  Json& incompleteReceived = row["incomplete_received"];
  Json& onlineSeconds = row["online_seconds"];
  Json& cost = row["cost_hundredths"];
  Json& lastDate = row["last_date"];
  Json& lastDateText = row["last_date_text"];
  Json& lastTime = row["last_time"];
  Json& lastTimeText = row["last_time_text"];
  // Each date's two forms, made once: rows share few dates.
  std::vector<std::optional<CalendarDate>> readDates;
  std::vector<Json> isoDates;
  std::vector<Json> dateTexts;
  readDates.reserve(dates.size());
  isoDates.reserve(dates.size());
  dateTexts.reserve(dates.size());
  for (const std::string& date : dates) {
    readDates.push_back(LogDates::readDate(date));
    isoDates.push_back(isoOrNull(LogDates::isoDate(date)));
    dateTexts.push_back(textOrNull(!date.empty(), date));
  }
  bool first = true;
  file.write("[");
  for (const NodeListing& listing : rows) {
    const NodeRow& r = *listing.row;
    address = text(listing.address);
    system = text(r.systemName);
    sessionsIn = r.sessionsIn;
    sessionsOut = r.sessionsOut;
    failed = r.failed;
    bytesSent = r.bytesSent;
    bytesReceived = r.bytesReceived;
    filesSent = r.filesSent;
    filesReceived = r.filesReceived;
    incompleteSent = r.incompleteSent;
    incompleteReceived = r.incompleteReceived;
    onlineSeconds = real(r.onlineSeconds);
    cost = real(r.cost);
    lastDate = isoDates[r.lastDate];
    lastDateText = dateTexts[r.lastDate];
    const std::optional<CalendarDate>& date = readDates[r.lastDate];
    lastTime = date ? isoOrNull(LogDates::isoDateTime(*date, r.lastTimeText())) : Json(nullptr);
    lastTimeText = textOrNull(r.lastTimeLength != 0, r.lastTimeText());
    file.write(first ? "\n    " : ",\n    ");
    file.write(dumped(row, -1));
    first = false;
  }
  file.write(first ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace talmor
