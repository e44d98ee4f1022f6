// The JSON document of whole runs: the paths of the run's files as the
// file system has them, the log's dates and times in ISO form beside their
// texts, the run's own moment, and the schema that every document meets
// (and that refuses what is no document of this format).
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/json_schema.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

namespace fs = std::filesystem;

using Json = nlohmann::json;

const std::string kLog = crlf({
    "----------  Mon 01 Jan 96, FD 2.20.mL",
    "+  0:10:00  Begin, FrontDoor 2.20.mL, Task 1",
    "+  1:25:22  RING",
    "+  1:25:42  CONNECT 24000/ARQ/V34",
    "+  1:25:44  Red Rock, Sydney, 3:555/906",
    "+  1:25:55  From 3:555/906, 0:33, 15",
});

// A directory of its own (its real path, links resolved) for runs of the
// binary, removed afterwards.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/talmor-json-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    char resolved[PATH_MAX];
    path = ::realpath(pattern, resolved);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

// Runs the binary from the shell in `directory` (so that PWD is that
// spelling of it), with `environment` before it; returns the exit status.
int runFromShell(const std::string& directory, const std::string& environment,
                 const std::string& arguments) {
  const std::string command = "cd '" + directory + "' && " + environment + " " + TALMOR_BINARY +
                              " /NP /NB " + arguments + " </dev/null >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(JsonDocument, PathsAreTheRunsFilesAsTheDiskSpellsThem) {
  Scratch s;
  const std::string mailer = s.path + "/Mailer";
  fs::create_directories(mailer);
  fs::create_directories(s.path + "/out");
  fs::create_directory_symlink("Mailer", s.path + "/ln");
  writeWholeFile(mailer + "/Fd.Log", kLog);
  const struct {
    std::string directory;  // where the shell starts the run
    std::string fd;
    std::string arguments;
    std::string log;  // the paths the document gives
    std::string report;
  } cases[] = {
      // The upper-cased names found under their own spelling.
      {s.path, s.path + "/MAILER", "", mailer + "/Fd.Log", mailer + "/TALMOR.LOG"},
      // A relative mailer directory after the shell's current directory,
      // reached through a link: the link stays.
      {s.path + "/ln", ".", "", s.path + "/ln/Fd.Log", s.path + "/ln/TALMOR.LOG"},
      {s.path + "/ln", "./", "/LOG=fd.log", s.path + "/ln/Fd.Log", s.path + "/ln/TALMOR.LOG"},
      // ".." after a directory goes; after a link it leads elsewhere and stays.
      {s.path, s.path + "/out/../mailer", "", mailer + "/Fd.Log", mailer + "/TALMOR.LOG"},
      {s.path, s.path + "/ln/../Mailer", "", s.path + "/ln/../Mailer/Fd.Log",
       s.path + "/ln/../Mailer/TALMOR.LOG"},
      // A report of a name of its own, after the current directory.
      {s.path, "Mailer", "/OUT=out/Week.txt", mailer + "/Fd.Log", s.path + "/out/Week.txt"},
  };
  for (const auto& c : cases) {
    const std::string label = c.directory + " FD=" + c.fd + " " + c.arguments;
    const std::string document = s.path + "/document.json";
    fs::remove(document);
    ASSERT_EQ(runFromShell(c.directory, "FD='" + c.fd + "'",
                           c.arguments + " --json='" + document + "'"),
              0)
        << label;
    EXPECT_TRUE(fileMatchesSchema(document)) << label;
    const Json d = Json::parse(readWholeFile(document));
    EXPECT_EQ(d["log_path"], c.log) << label;
    EXPECT_EQ(d["report_path"], c.report) << label;
    // Both name the files themselves, spelt as they are in their directories.
    for (const std::string& path : {c.log, c.report}) {
      const fs::path file(path);
      ASSERT_TRUE(fs::is_regular_file(file)) << label << ": " << path;
      bool listed = false;
      for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename() == file.filename()) listed = true;
      }
      EXPECT_TRUE(listed) << label << ": " << path;
    }
  }
}

// The offset is the one of the run's local time, and the moment is when
// the run began.
TEST(JsonDocument, ProducedAtIsTheRunsMomentWithItsOffset) {
  const struct {
    const char* zone;
    const char* offset;
    long east;  // seconds east of UTC
  } cases[] = {{"UTC0", "+00:00", 0}, {"XST-5:30", "+05:30", 19800}, {"YST8", "-08:00", -28800}};
  for (const auto& c : cases) {
    Scratch s;
    writeWholeFile(s.path + "/FD.LOG", kLog);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(runFromShell(s.path, std::string("FD=. TZ=") + c.zone, "--json=d.json"), 0);
    const std::time_t after = std::time(nullptr);
    const std::string path = s.path + "/d.json";
    EXPECT_TRUE(fileMatchesSchema(path)) << c.zone;
    const std::string moment = Json::parse(readWholeFile(path))["produced_at"];
    ASSERT_EQ(moment.size(), 25u) << moment;
    EXPECT_EQ(moment.substr(19), c.offset) << c.zone;
    // Back to UTC: the local fields less the offset.
    std::tm fields{};
    ASSERT_NE(::strptime(moment.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &fields), nullptr);
    const std::time_t at = ::timegm(&fields) - c.east;
    EXPECT_GE(at, before) << moment;
    EXPECT_LE(at, after) << moment;
  }
}

// Dates of two- and four-digit years, time stamps with the day they were
// read on (a node's last session with the time of its first line, here
// the identification line), and null where the log has no date.
TEST(JsonDocument, DatesAndTimesOfWholeRuns) {
  const struct {
    const char* what;
    std::string log;
    Json firstDate, firstTime, lastDate, lastTime, nodeDate, nodeTime;
  } cases[] = {
      {"two-digit years", kLog, "1996-01-01", "1996-01-01T00:10:00", "1996-01-01",
       "1996-01-01T01:25:55", "1996-01-01", "1996-01-01T01:25:44"},
      {"four-digit years across New Year",
       crlf({"----------  Thu 31 Dec 2026, FD 2.20.mL", "+ 23:59:50  RING",
             "+ 23:59:55  CONNECT 24000/ARQ/V34", "+ 23:59:56  Red Rock, Sydney, 3:555/906",
             "----------  Fri 01 Jan 2027, FD 2.20.mL", "+  0:00:20  Begin"}),
       "2026-12-31", "2026-12-31T23:59:50", "2027-01-01", "2027-01-01T00:00:20", "2026-12-31",
       "2026-12-31T23:59:56"},
      // A log cut at the front: its first lines belong to no day.
      {"lines before the first day line",
       crlf({"+ 23:50:00  RING", "+ 23:50:20  CONNECT 24000/ARQ/V34",
             "+ 23:50:22  Red Rock, Sydney, 3:555/906", "+ 23:51:00  From 3:555/906, 0:38, 15",
             "----------  Tue 02 Jan 96, FD 2.20.mL"}),
       "1996-01-02", nullptr, "1996-01-02", nullptr, nullptr, nullptr},
      {"no day line", crlf({"+ 23:50:00  Begin"}), nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    RunHarness h;
    ASSERT_EQ(h.execute(c.log, "/NP /NB --JSON=" + h.path("D.JSON")), 0) << c.what;
    const std::string raw = h.readFile("D.JSON");
    EXPECT_TRUE(matchesSchema(raw)) << c.what;
    const Json d = Json::parse(raw);
    EXPECT_EQ(d["first_date"], c.firstDate) << c.what;
    EXPECT_EQ(d["first_time"], c.firstTime) << c.what;
    EXPECT_EQ(d["last_date"], c.lastDate) << c.what;
    EXPECT_EQ(d["last_time"], c.lastTime) << c.what;
    if (c.nodeDate.is_null() && c.nodeTime.is_null() && d["nodes"].empty()) continue;
    ASSERT_EQ(d["nodes"].size(), 1u) << c.what;
    EXPECT_EQ(d["nodes"][0]["last_date"], c.nodeDate) << c.what;
    EXPECT_EQ(d["nodes"][0]["last_time"], c.nodeTime) << c.what;
  }
}

// The schema refuses documents that are not of this format: each change
// of a valid document below is one it must find.
TEST(JsonDocument, TheSchemaRefusesWhatIsNoDocumentOfThisFormat) {
  RunHarness h;
  ASSERT_EQ(h.execute(kLog, "/NP /NB --JSON=" + h.path("D.JSON")), 0);
  const Json valid = Json::parse(h.readFile("D.JSON"));
  ASSERT_TRUE(matchesSchema(valid.dump()));
  const struct {
    const char* what;
    std::function<void(Json&)> change;
  } cases[] = {
      {"version 1", [](Json& d) { d["format_version"] = 1; }},
      {"version 2, which had no mailer", [](Json& d) { d["format_version"] = 2; }},
      {"no mailer", [](Json& d) { d.erase("mailer"); }},
      {"the other mailer", [](Json& d) { d["mailer"] = "binkd"; }},
      {"a field missing", [](Json& d) { d.erase("produced_at"); }},
      {"a field unknown", [](Json& d) { d["period"] = "x"; }},
      {"a moment without offset", [](Json& d) { d["produced_at"] = "1996-01-05T12:34:56"; }},
      {"a relative path", [](Json& d) { d["log_path"] = "FD.LOG"; }},
      {"a date of the old form", [](Json& d) { d["first_date"] = "Mon 01 Jan 96,"; }},
      {"a day the month lacks", [](Json& d) { d["last_date"] = "1996-02-30"; }},
      {"a log time with an offset", [](Json& d) { d["last_time"] = "1996-01-01T01:25:55Z"; }},
      {"minutes and seconds",
       [](Json& d) { d["statistics"]["poller_online_seconds"] = {{"minutes", 1}, {"seconds", 2}}; }},
      {"an unknown statistics figure", [](Json& d) { d["statistics"]["poller_online"] = 0; }},
      {"a speed class short", [](Json& d) { d["statistics"]["speed_classes"].erase(0); }},
      {"a node's count negative", [](Json& d) { d["nodes"][0]["sessions_in"] = -1; }},
      {"a node's field unknown", [](Json& d) { d["nodes"][0]["seconds"] = 1; }},
      {"a node's text a number", [](Json& d) { d["nodes"][0]["last_time_text"] = 5; }},
  };
  ASSERT_EQ(valid["nodes"].size(), 1u);
  for (const auto& c : cases) {
    Json changed = valid;
    c.change(changed);
    EXPECT_FALSE(matchesSchema(changed.dump())) << c.what;
  }
}

}  // namespace
}  // namespace talmor
