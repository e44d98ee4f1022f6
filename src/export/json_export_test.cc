#include "export/json_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "analysis/node_table.h"
#include "analysis/statistics.h"
#include "platform/text_output.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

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
  std::mt19937 random(15);
  for (int i = 0; i < 20000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = JsonExport::singleText(value);
    float back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    EXPECT_EQ(back, value) << text;
    char shortest[32];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    EXPECT_EQ(text, std::string_view(shortest, end - shortest));
  }
}

nlohmann::json document(const Statistics& stats, const NodeTable& nodes, std::string* raw) {
  RunHarness h;
  TextOutput file;
  file.create(h.path("S.JSON"), h.run.openFiles);
  const JsonRunFacts facts{.programVersion = "2.11",
                           .logPath = "C:\\FD\\FD.LOG",
                           .reportPath = "C:\\FD\\TALMOR.LOG",
                           .firstDate = "Mon 01 Jan 96,",
                           .firstTime = "0:09:31",
                           .lastDate = "Thu 04 Jan 96,",
                           .lastTime = "6:46:51",
                           .lineCounter = 3943};
  JsonExport::write(facts, stats, nodes, file);
  file.close();
  *raw = h.readFile("S.JSON");
  return nlohmann::json::parse(*raw);
}

TEST(JsonExport, TheDocumentNamesEveryFigure) {
  Statistics stats;
  stats.pollsOut[14] = 2;
  stats.pollsIn[1] = 3;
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
  nodes.beginSession(CallSide::Outgoing, "Tue 02 Jan 96,", "10:00:00");
  nodes.identify("1:2/3", "Caf\xC3\xA9 \"Zero\"");
  nodes.countFile(Direction::Sent, true, 5000000000);
  nodes.addCost(12.5);
  nodes.endSession(false);

  std::string raw;
  const nlohmann::json d = document(stats, nodes, &raw);
  EXPECT_EQ(d["format"], "talmor-statistics");
  EXPECT_EQ(d["format_version"], 1);
  EXPECT_EQ(d["program_version"], "2.11");
  EXPECT_EQ(d["log_path"], "C:\\FD\\FD.LOG");
  EXPECT_EQ(d["report_path"], "C:\\FD\\TALMOR.LOG");
  EXPECT_EQ(d["first_date"], "Mon 01 Jan 96,");
  EXPECT_EQ(d["last_time"], "6:46:51");
  EXPECT_EQ(d["line_counter"], 3943);
  const nlohmann::json& s = d["statistics"];
  ASSERT_EQ(s["speed_classes"].size(), 14u);
  EXPECT_EQ(s["speed_classes"][0]["label"], "<2.4");
  EXPECT_EQ(s["speed_classes"][0]["incoming_sessions"], 3);
  EXPECT_EQ(s["speed_classes"][1]["bytes_received"], 7);
  EXPECT_EQ(s["speed_classes"][13]["class"], 14);
  EXPECT_EQ(s["speed_classes"][13]["lowest_speed"], 33600);
  EXPECT_EQ(s["speed_classes"][13]["outgoing_sessions"], 2);
  EXPECT_EQ(s["speed_classes"][13]["bytes_sent"], 5000000000);
  EXPECT_EQ(s["speed_classes"][13]["seconds_sent"], 0.5);
  EXPECT_EQ(s["speed_classes"][13]["rate_sent"], 0.1);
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
  EXPECT_EQ(s["polling_online"]["minutes"], 11);
  EXPECT_EQ(s["polling_online"]["seconds"], 12);
  EXPECT_EQ(s["cost_hundredths"], 1234);
  ASSERT_EQ(d["nodes"].size(), 1u);
  const nlohmann::json& n = d["nodes"][0];
  EXPECT_EQ(n["address"], "1:2/3");
  EXPECT_EQ(n["system"], "Caf\xC3\xA9 \"Zero\"");
  EXPECT_EQ(n["sessions_out"], 1);
  EXPECT_EQ(n["bytes_sent"], 5000000000);
  EXPECT_EQ(n["cost_hundredths"], 12.5);
  EXPECT_EQ(n["last_date"], "Tue 02 Jan 96,");
  EXPECT_EQ(n["last_time"], "10:00:00");
  // Whole figures are written without a point, single ones shortest.
  EXPECT_NE(raw.find("\"rate_sent\": 0.1,"), std::string::npos);
  EXPECT_NE(raw.find("\"seconds_received\": 0,"), std::string::npos);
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
  nodes.identify("2:2/2", "\"\\u001f3\"");
  nodes.endSession(false);
  std::string raw;
  const nlohmann::json d = document(Statistics(), nodes, &raw);
  EXPECT_EQ(d["nodes"][0]["system"], "Caf\xEF\xBF\xBD\x01");
  EXPECT_EQ(d["nodes"][0]["last_date"], "D\xEF\xBF\xBD");
  EXPECT_EQ(d["nodes"][1]["last_date"], "\xEF\xBF\xBD" "12");
  EXPECT_EQ(d["nodes"][1]["last_time"], "\\u001f1");
  EXPECT_EQ(d["nodes"][1]["system"], "\"\\u001f3\"");
}

TEST(JsonExport, NoNodesGiveAnEmptyList) {
  std::string raw;
  const nlohmann::json d = document(Statistics(), NodeTable(), &raw);
  EXPECT_TRUE(d["nodes"].is_array());
  EXPECT_TRUE(d["nodes"].empty());
  EXPECT_NE(raw.find("\"nodes\": []\n}\n"), std::string::npos);
}

}  // namespace
}  // namespace talmor
