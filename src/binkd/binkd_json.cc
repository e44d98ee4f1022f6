/*
 * Builds the JSON text of a log's totals and its node table. Everything but the node rows is put
 * together as one ordered document in memory and dumped; write() then cuts that text at its last
 * empty list and writes the rows into the gap one by one, so the rows never stand in memory
 * together as JSON. Dates take two routes: the totals hold a CivilDate, formatted by the local
 * helpers, while a node row holds text, which isoDateTime() and logText() cut apart by position.
 */
#include "binkd/binkd_json.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "nodes/node_table.h"
#include "binkd/binkd_line.h"
#include "binkd/binkd_statistics.h"
#include "platform/product_texts.h"
#include "platform/text_output.h"

namespace talmor {
namespace {

using Json = nlohmann::ordered_json;

// A text, or null where there is none (as the document of the other log
// has it).
Json textOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string dump(const Json& value) {
  // An indent of -1 keeps the value on one line. The replace handler matters because dump() by
  // default throws on bytes that are no UTF-8.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string isoDate(const CivilDate& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

// A date as binkd's lines write it, without a year: "31 Dec".
std::string logDate(const CivilDate& date) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d ", date.day);
  std::string text(buffer);
  text += BinkdLine::monthName(date.month);
  return text;
}

}  // namespace

// Unlike isoDateTime(), this gives nothing without a full time. The length is tested first, since
// substr() throws when it starts past the end.
std::string BinkdJson::logText(std::string_view date, std::string_view time) {
  // "Www DD Mon YYYY" to "DD Mon HH:MM:SS"
  if (date.size() != 15 || BinkdLine::monthOf(date.substr(7, 3)) == 0 || time.size() != 8) return {};
  // Six characters from offset 4: "Thu 31 Dec 2026" gives "31 Dec".
  std::string text(date.substr(4, 6));
  text += ' ';
  text += time;
  return text;
}

// Only the length and the month name are checked; the day and year are copied as they stand. A
// time that is not 8 characters long is left off, so the result is then the date alone.
std::string BinkdJson::isoDateTime(std::string_view date, std::string_view time) {
  // "Www DD Mon YYYY"
  if (date.size() != 15) return {};
  const int month = BinkdLine::monthOf(date.substr(7, 3));
  if (month == 0) return {};
  std::string text(date.substr(11, 4));
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "-%02d-", month);
  text += buffer;
  text += date.substr(4, 2);
  if (time.size() == 8) {
    text += 'T';
    text += time;
  }
  return text;
}

void BinkdJson::write(const BinkdJsonFacts& facts, const BinkdStatistics& s, const NodeTable& nodes,
                      TextOutput& file) {
  // Index 0 of the session counts holds those that went well, index 1 the failed ones.
  Json statistics = {
      {"sessions_in_ok", s.sessionsIn[0]},
      {"sessions_in_failed", s.sessionsIn[1]},
      {"sessions_out_ok", s.sessionsOut[0]},
      {"sessions_out_failed", s.sessionsOut[1]},
      {"sessions_secure", s.secure},
      {"sessions_unsecure", s.unsecure},
      {"sessions_unfinished", s.unfinished},
      {"calls_not_connected", s.failedCalls},
      {"bytes_sent", s.bytesSent},
      {"bytes_received", s.bytesReceived},
      {"files_sent", s.filesSent},
      {"files_received", s.filesReceived},
      {"file_line_bytes_sent", s.fileBytesSent},
      {"file_line_bytes_received", s.fileBytesReceived},
      {"rate_sent", s.rateSent()},
      {"rate_received", s.rateReceived()},
      {"online_seconds", s.onlineSeconds},
      {"files_skipped", s.skippedFiles},
      {"sessions_disagreeing", s.disagreements},
  };
  std::array<int, kFailureClasses> order{};
  for (int i = 0; i < kFailureClasses; ++i) order[i] = i;
  // Sorts the class numbers, not the counts. Being stable, it keeps equal counts in class order:
  // counts 2, 5, 2 for classes 0, 1, 2 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&s](int a, int b) { return s.failures[a] > s.failures[b]; });
  Json failures = Json::array();
  for (const int reason : order) {
    const auto failure = static_cast<FailureClass>(reason);
    failures.push_back(Json{{"class", failureClassKey(failure)},
                            {"label", failureClassName(failure)},
                            {"count", s.failures[reason]}});
  }
  Json hours = Json::array();
  for (int hour = 0; hour < 24; ++hour) {
    hours.push_back(Json{{"hour", hour}, {"sessions", s.hourSessions[hour]}, {"bytes", s.hourBytes[hour]}});
  }
  // Made an array at once, so that a log without days gives [] and not null.
  Json days = Json::array();
  for (const BinkdDay& day : s.days) {
    days.push_back(Json{{"date", isoDate(day.date)},
                        {"date_text", logDate(day.date)},
                        {"sessions", day.sessions},
                        {"failed_sessions", day.failed},
                        {"bytes_sent", day.bytesSent},
                        {"bytes_received", day.bytesReceived}});
  }
  // The keys are written in the order given here. "nodes" has to be an empty list in last place,
  // because its brackets mark where the rows go.
  Json document = {
      {"format", "talmor-statistics"},
      {"format_version", kFormatVersion},
      {"mailer", "binkd"},
      {"program", kProductName},
      {"program_version", facts.programVersion},
      {"log_path", facts.logPath},
      {"report_path", facts.reportPath},
      {"first_date", s.anyDate ? Json(isoDate(s.firstDate) + "T" + s.firstTime) : Json(nullptr)},
      {"first_date_text", s.anyDate ? Json(logDate(s.firstDate) + " " + s.firstTime) : Json(nullptr)},
      {"last_date", s.anyDate ? Json(isoDate(s.lastDate) + "T" + s.lastTime) : Json(nullptr)},
      {"last_date_text", s.anyDate ? Json(logDate(s.lastDate) + " " + s.lastTime) : Json(nullptr)},
      {"line_counter", s.lines},
      {"lines_not_understood", s.unreadable},
      {"statistics", statistics},
      {"failures", failures},
      {"hours", hours},
      {"days", days},
      {"nodes", Json::array()},
  };
  if (facts.period) {
    const auto day = [](std::string_view text) { return text.empty() ? Json() : Json(text); };
    // Before the nodes, which must stay the last member.
    Json period = {{"since", day(facts.since)}, {"until", day(facts.until)}};
    // A new key is appended at the end, so "nodes" is taken out and added again behind "period".
    document.erase("nodes");
    document["period"] = std::move(period);
    document["nodes"] = Json::array();
  }
  // The nodes one by one into the empty list at the end.
  std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  // Searched from the end, since an empty "days" or a path may hold "[]" too.
  const std::size_t list = text.rfind("[]");
  // Writes up to and including the opening bracket; the closing one follows after the rows.
  file.write(std::string_view(text).substr(0, list + 1));
  bool first = true;
  for (const NodeListing& listing : nodes.sorted()) {
    const NodeRow& r = *listing.row;
    // The row keeps an index into the table's list of date texts. Where that text is empty, the
    // date and both session fields become null.
    const std::string& date = nodes.dates()[r.lastDate];
    const Json row = {
        {"address", listing.address},
        {"system", r.systemName},
        {"sessions_in", r.sessionsIn},
        {"sessions_out", r.sessionsOut},
        {"failed_sessions", r.failed},
        {"bytes_sent", r.bytesSent},
        {"bytes_received", r.bytesReceived},
        {"files_sent", r.filesSent},
        {"files_received", r.filesReceived},
        {"online_seconds", r.onlineSeconds},
        {"last_date", textOrNull(date)},
        {"last_time", textOrNull(std::string(r.lastTimeText()))},
        {"last_session", textOrNull(isoDateTime(date, r.lastTimeText()))},
        {"last_session_text", textOrNull(logText(date, r.lastTimeText()))},
    };
    // The separator goes before each row, so no comma trails the last one; four blanks match the
    // depth of the dumped document.
    file.write(first ? "\n    " : ",\n    ");
    file.write(dump(row));
    first = false;
  }
  // With no rows the bracket closes at once, giving "[]" again.
  file.write(first ? "]" : "\n  ]");
  file.write(std::string_view(text).substr(list + 2));
  file.write("\n");
}

}  // namespace talmor
