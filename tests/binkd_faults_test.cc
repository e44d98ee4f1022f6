// Whole runs over binkd's logs that are damaged or odd in the ways a
// sysop meets: a line too long to be a log line, a day that the inferred
// year has not, figures past any that binkd writes, a "done" line of no
// session, sessions that never ended, a log that is a FIFO, a log of the
// other kind, a missing log; and the generated log of the benchmarks.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "binkd/binkd_line.h"
#include "failure/run_end.h"
#include "platform/input_file.h"
#include "support/binary_run.h"
#include "support/json_schema.h"
#include "support/modified_time.h"
#include "support/run_harness.h"
#include "support/whole_files.h"

#include <zlib.h>

namespace talmor {
namespace {

using Json = nlohmann::json;

const std::string kSource = TALMOR_SOURCE_DIR;

void writeGzip(const std::string& path, const std::string& text) {
  gzFile file = gzopen(path.c_str(), "wb1");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

// The three lines of an incoming session of `id` that ended well.
std::string session(const std::string& date, const std::string& id, const std::string& address,
                    const std::string& end = "\n") {
  return "+ " + date + " 10:00:00 [" + id + "] incoming session with h [192.0.2.1]" + end +
         "+ " + date + " 10:00:01 [" + id + "] addr: " + address + end +
         "+ " + date + " 10:00:02 [" + id + "] done (from " + address +
         ", OK, S/R: 0/1 (0/10 bytes))" + end;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A run over binkd.log in a temporary directory, with its JSON document.
struct BinkdLog {
  int run(std::vector<std::string> more = {}) {
    BinaryRun binary;
    binary.directory = h.directory;
    binary.fd = "/nonexistent";
    binary.arguments = {"--binkd", "/LOG=" + h.path("binkd.log"), "--json=" + h.path("s.json"), "/NP"};
    binary.arguments.insert(binary.arguments.end(), more.begin(), more.end());
    return runBinary(binary);
  }
  Json json() {
    const std::string text = h.readFile("s.json");
    EXPECT_TRUE(matchesSchema(text));
    return Json::parse(text);
  }
  std::string err() { return h.readFile("stderr.txt"); }
  std::string report() { return h.readFile("TALMOR.LOG"); }
  RunHarness h;
};

TEST(BinkdFaults, ALineTooLongForALogLineIsCountedAndTheRunGoesOn) {
  const std::string longLine(InputFile::kMaxLineLength + 5000, 'x');
  struct Case {
    const char* what;
    std::string end;  // of the long line
    bool last;        // the long line is the file's last
    bool compressed;  // in a rotated .gz file read first
  };
  const Case cases[] = {
      {"LF", "\n", false, false},          {"CR LF", "\r\n", false, false},
      {"CR", "\r", false, false},          {"the last line, no end", "", true, false},
      {"compressed, LF", "\n", false, true}, {"compressed, the last line", "", true, true},
  };
  for (const Case& c : cases) {
    BinkdLog d;
    const std::string first = session("01 Mar", "1", "1:1/1");
    const std::string second = session("02 Mar", "2", "1:1/2");
    const std::string text =
        c.last ? first + second + longLine : first + longLine + c.end + second;
    if (c.compressed) {
      writeGzip(d.h.path("binkd.log.1.gz"), text);
      setModified(d.h.path("binkd.log.1.gz"), 2026, 3, 3);
      writeWholeFile(d.h.path("binkd.log"), session("04 Mar", "3", "1:1/3"));
    } else {
      writeWholeFile(d.h.path("binkd.log"), text);
    }
    setModified(d.h.path("binkd.log"), 2026, 3, 5);
    ASSERT_EQ(d.run({"--rotated"}), kStatusCompleted) << c.what << ": " << d.err();
    const Json doc = d.json();
    const int lines = 7 + (c.compressed ? 3 : 0);
    EXPECT_EQ(doc["line_counter"], lines) << c.what;
    EXPECT_EQ(doc["lines_not_understood"], 1) << c.what;
    EXPECT_EQ(doc["statistics"]["sessions_in_ok"], c.compressed ? 3 : 2) << c.what;
    EXPECT_EQ(doc["first_date"], "2026-03-01T10:00:00") << c.what;
    // The lines after it are where they were, with their years.
    EXPECT_TRUE(has(d.report(), "----------  Mon 02 Mar 2026")) << c.what;
    EXPECT_TRUE(has(d.report(), "+ 10:00:00  Incoming: 1:1/2")) << c.what;
    EXPECT_EQ(d.err(), "") << c.what;
  }
}

TEST(BinkdFaults, ADayThatTheInferredYearHasNotIsNoDate) {
  const std::string log = session("27 Feb", "1", "1:1/1") + session("29 Feb", "2", "1:1/2") +
                          "+ 30 Feb 10:00:00 [9] call to 1:9/9\n" + session("01 Mar", "3", "1:1/3");
  const struct {
    int modifiedYear;
    std::vector<std::string> days;
    int notUnderstood;
  } cases[] = {
      // 2027 is no leap year: the three lines of 29 Feb date nothing.
      {2027, {"2027-02-27", "2027-03-01"}, 3 + 1},
      {2028, {"2028-02-27", "2028-02-29", "2028-03-01"}, 1},
      {2100, {"2100-02-27", "2100-03-01"}, 3 + 1},
  };
  for (const auto& c : cases) {
    BinkdLog d;
    writeWholeFile(d.h.path("binkd.log"), log);
    setModified(d.h.path("binkd.log"), c.modifiedYear, 3, 2);
    ASSERT_EQ(d.run(), kStatusCompleted) << d.err();
    const Json doc = d.json();
    std::vector<std::string> days;
    for (const auto& day : doc["days"]) days.push_back(day["date"]);
    EXPECT_EQ(days, c.days) << c.modifiedYear;
    EXPECT_EQ(doc["lines_not_understood"], c.notUnderstood) << c.modifiedYear;
    EXPECT_EQ(doc["statistics"]["sessions_in_ok"], static_cast<int>(c.days.size())) << c.modifiedYear;
    // No day of the report that the year has not.
    EXPECT_FALSE(has(d.report(), "29 Feb " + std::to_string(c.modifiedYear)) &&
                 c.days.size() == 2)
        << c.modifiedYear;
    EXPECT_FALSE(has(d.report(), "30 Feb")) << c.modifiedYear;
  }
}

TEST(BinkdFaults, AnUnfinishedSessionLastsFromItsFirstToItsOwnLastLine) {
  // Session 300 begins at 10:00:00, its last line comes at 10:00:40;
  // other sessions go on for an hour after it.
  const std::string open = "+ 01 Mar 10:00:00 [300] incoming session with h [192.0.2.1]\n"
                           "+ 01 Mar 10:00:01 [300] addr: 1:3/300\n"
                           "+ 01 Mar 10:00:40 [300] rcvd: a.pkt (10, 10.00 CPS, 1:3/300)\n";
  std::string later;
  for (int minute = 10; minute <= 59; minute += 7) {
    const std::string at = "01 Mar 10:" + std::to_string(minute);
    later += "+ " + at + ":00 [4" + std::to_string(minute) + "] incoming session with h\n" +
             "+ " + at + ":05 [4" + std::to_string(minute) + "] done (from 1:4/" +
             std::to_string(minute) + ", OK, S/R: 0/0 (0/0 bytes))\n";
  }
  const struct {
    const char* what;
    std::string log;
  } cases[] = {
      {"the log ends", open + later},
      {"binkd restarted", open + "  01 Mar 10:05:00 [700] BEGIN, binkd/1.1a-115/Linux\n" + later},
      {"its ID used again", open + later + "+ 01 Mar 11:30:00 [300] incoming session with h2\n"},
      {"its ID called again", open + later + "+ 01 Mar 11:30:00 [300] call to 1:3/301\n"},
  };
  for (const auto& c : cases) {
    BinkdLog d;
    writeWholeFile(d.h.path("binkd.log"), c.log);
    setModified(d.h.path("binkd.log"), 2026, 3, 2);
    ASSERT_EQ(d.run(), kStatusCompleted) << c.what << ": " << d.err();
    const std::string report = d.report();
    EXPECT_TRUE(has(report, "? 10:00:00  Incoming: 1:3/300\r\n")) << c.what;
    EXPECT_TRUE(has(report, "Trans:  Sent 0/0b, Rcvd 1/10b in 0:40, unfinished\r\n"))
        << c.what << "\n" << report;
  }
}

TEST(BinkdFaults, FiguresPastWhatBinkdWritesAreLinesNotUnderstood) {
  const std::string start = "+ 01 Mar 10:00:00 [5] incoming session with h [192.0.2.1]\n"
                            "+ 01 Mar 10:00:01 [5] addr: 1:5/5\n";
  const std::string done = "+ 01 Mar 10:00:09 [5] done (from 1:5/5, OK, S/R: 0/1 (0/10 bytes))\n";
  const std::string received = "+ 01 Mar 10:00:05 [5] rcvd: a.pkt (10, 10.00 CPS, 1:5/5)\n";
  const struct {
    const char* what;
    std::string log;
    int sessions;  // that ended with "done"
  } cases[] = {
      {"done, 2^63 bytes",
       start + received + "+ 01 Mar 10:00:09 [5] done (from 1:5/5, OK, S/R: 0/1 (0/9223372036854775808 bytes))\n", 0},
      {"done, 2^64 bytes",
       start + received + "+ 01 Mar 10:00:09 [5] done (from 1:5/5, OK, S/R: 0/1 (18446744073709551616/0 bytes))\n", 0},
      {"done, 2^63 files",
       start + received + "+ 01 Mar 10:00:09 [5] done (from 1:5/5, OK, S/R: 9223372036854775808/1 (0/10 bytes))\n", 0},
      {"rcvd, 2^63 bytes",
       start + received + "+ 01 Mar 10:00:06 [5] rcvd: b.pkt (9223372036854775808, 10.00 CPS, 1:5/5)\n" + done, 1},
      {"sent, 2^64 bytes",
       start + received + "+ 01 Mar 10:00:06 [5] sent: /o/b.pkt (18446744073709551616, 1.00 CPS, 1:5/5)\n" + done, 1},
      {"rcvd, 2^62 bytes",
       start + received + "+ 01 Mar 10:00:06 [5] rcvd: c.pkt (4611686018427387904, 10.00 CPS, 1:5/5)\n" + done, 1},
  };
  for (const auto& c : cases) {
    BinkdLog d;
    writeWholeFile(d.h.path("binkd.log"), c.log);
    setModified(d.h.path("binkd.log"), 2026, 3, 2);
    ASSERT_EQ(d.run(), kStatusCompleted) << c.what << ": " << d.err();
    const Json doc = d.json();
    EXPECT_EQ(doc["lines_not_understood"], 1) << c.what;
    EXPECT_EQ(doc["statistics"]["sessions_in_ok"], c.sessions) << c.what;
    EXPECT_EQ(doc["statistics"]["sessions_unfinished"], 1 - c.sessions) << c.what;
    // Only the file line that could be read counts.
    EXPECT_EQ(doc["statistics"]["file_line_bytes_received"], 10) << c.what;
    EXPECT_EQ(doc["statistics"]["file_line_bytes_sent"], 0) << c.what;
  }
}

TEST(BinkdFaults, ADoneLineOfNoSessionIsNoSession) {
  const std::string log = "+ 01 Mar 10:00:00 [7] done (from 1:7/7, OK, S/R: 0/1 (0/10 bytes))\n"
                          "+ 01 Mar 10:01:00 [8] call to 1:8/8\n"
                          "+ 01 Mar 10:01:05 [8] done (to 1:8/8, failed, S/R: 0/0 (0/0 bytes))\n"
                          "+ 01 Mar 10:01:09 [8] addr: 1:8/9\n" +
                          session("01 Mar", "9", "1:9/9");
  BinkdLog d;
  writeWholeFile(d.h.path("binkd.log"), log);
  setModified(d.h.path("binkd.log"), 2026, 3, 2);
  ASSERT_EQ(d.run({"--nodes"}), kStatusCompleted) << d.err();
  const Json doc = d.json();
  EXPECT_EQ(doc["lines_not_understood"], 2);
  const Json& s = doc["statistics"];
  EXPECT_EQ(s["sessions_in_ok"], 1);
  EXPECT_EQ(s["sessions_in_failed"], 0);
  EXPECT_EQ(s["sessions_out_ok"], 0);
  EXPECT_EQ(s["sessions_out_failed"], 0);
  EXPECT_EQ(s["sessions_unfinished"], 0);
  EXPECT_EQ(s["bytes_received"], 10);
  ASSERT_EQ(doc["nodes"].size(), 1u);
  EXPECT_EQ(doc["nodes"][0]["address"], "1:9/9");
  EXPECT_FALSE(has(d.report(), "1:7/7"));
  EXPECT_FALSE(has(d.report(), "1:8/8"));
}

// `bytes` written into a FIFO given as the log, on a thread of its own,
// in pieces with pauses: a stream, not a file.
int runOverFifo(BinkdLog& d, const std::string& bytes, const std::vector<std::string>& more) {
  const std::string fifo = d.h.path("binkd.log");
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t piece = std::min<std::size_t>(700, bytes.size() - done);
      const ssize_t put = ::write(fd, bytes.data() + done, piece);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
      ::usleep(20000);
    }
    ::close(fd);
  });
  const int status = d.run(more);
  writer.join();
  return status;
}

// The local date `days` days from now, as binkd's lines write it ("DD Mon")
// and as ISO 8601.
std::pair<std::string, std::string> dayFromNow(int days) {
  const time_t when = ::time(nullptr) + static_cast<time_t>(days) * 86400;
  struct tm parts {};
  localtime_r(&when, &parts);
  char text[16];
  char iso[16];
  std::strftime(text, sizeof text, "%d %b", &parts);
  std::strftime(iso, sizeof iso, "%Y-%m-%d", &parts);
  return {text, iso};
}

TEST(BinkdFaults, AFifoLogGetsTheYearsOfALivePipeOrTheYearGivenForItsLastLine) {
  // Without --year= the stream is read as it comes, a live pipe from
  // binkd: no line after now, so the first line (40 days ago) and the
  // last (today) get their own years, across a New Year too.
  const auto [before, beforeIso] = dayFromNow(-40);
  const auto [today, todayIso] = dayFromNow(0);
  {
    BinkdLog d;
    const std::string log = session(before, "1", "1:1/1") + session(today, "2", "1:1/2");
    ASSERT_EQ(runOverFifo(d, log, {}), kStatusCompleted) << d.err();
    const Json doc = d.json();
    EXPECT_EQ(doc["first_date"], beforeIso + "T10:00:00");
    EXPECT_EQ(doc["last_date"], todayIso + "T10:00:02");
  }
  // With --year= the last line (01 Jan) has the year given, as in a file:
  // the lines before it (30 and 31 Dec) the year before.
  const std::string forms = readWholeFile(kSource + "/tests/fixtures/binkd/forms.log");
  for (const int year : {2030, 2027}) {
    BinkdLog d;
    ASSERT_EQ(runOverFifo(d, forms, {"--year=" + std::to_string(year)}), kStatusCompleted) << d.err();
    const Json doc = d.json();
    EXPECT_EQ(doc["first_date"], std::to_string(year - 1) + "-12-30T23:59:00") << year;
    EXPECT_EQ(doc["last_date"], std::to_string(year) + "-01-01T00:06:01") << year;
    ASSERT_EQ(doc["days"].size(), 2u) << doc.dump();
    EXPECT_EQ(doc["days"][1]["date"], std::to_string(year) + "-01-01") << year;
    EXPECT_EQ(doc["log_path"], d.h.path("binkd.log"));
    // Every line read, as from the file.
    EXPECT_EQ(doc["line_counter"], 52);
    EXPECT_EQ(doc["statistics"]["sessions_in_ok"], 4);
  }
}

TEST(BinkdFaults, ALogOfWhichNoLineIsUnderstoodIsSaidToBeSo) {
  const std::string frontdoor = readWholeFile(kSource + "/tests/fixtures/nodes/FD.LOG");
  const std::string binkd = readWholeFile(kSource + "/tests/fixtures/binkd/forms.log");
  const struct {
    const char* what;
    std::string log;
    bool binkdRun;
    std::string said;  // on standard error, after the log's path
  } cases[] = {
      {"FrontDoor's log read as binkd's", frontdoor, true, " was understood as a binkd log\n"},
      {"garbage read as binkd's", "garbage\nmore of it\n", true, " was understood as a binkd log\n"},
      {"garbage read as FrontDoor's", "garbage\nmore of it\n", false, " was understood as a FrontDoor log\n"},
      {"binkd's log read as binkd's", binkd, true, ""},
      {"an empty log read as binkd's", "", true, ""},
      {"FrontDoor's log read as FrontDoor's", frontdoor, false, ""},
  };
  for (const auto& c : cases) {
    BinkdLog d;
    writeWholeFile(d.h.path("binkd.log"), c.log);
    BinaryRun binary;
    binary.directory = d.h.directory;
    binary.fd = d.h.directory;
    binary.arguments = {"/LOG=" + d.h.path("binkd.log"), "/NP"};
    if (c.binkdRun) binary.arguments.insert(binary.arguments.begin(), "--binkd");
    // The status is that of any completed run.
    ASSERT_EQ(runBinary(binary), kStatusCompleted) << c.what;
    const std::string expected =
        c.said.empty() ? std::string() : "Talmor: no line of " + d.h.path("binkd.log") + c.said;
    EXPECT_EQ(d.err(), expected) << c.what;
    EXPECT_TRUE(d.h.fileExists("TALMOR.LOG")) << c.what;
  }
}

TEST(BinkdFaults, TheGeneratedLogHasOnlyTimesOfTheDay) {
  RunHarness h;
  const std::string log = h.path("binkd.log");
  // This seed and size reached midnight within a session.
  const std::string command = "python3 " + kSource + "/bench/generate_binkd_log.py --seed 3 --size 2M --out " + log;
  ASSERT_EQ(std::system(command.c_str()), 0) << "bench/generate_binkd_log.py needs python3";
  const std::string text = readWholeFile(log);
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  std::size_t lines = 0;
  std::size_t framed = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lines;
    if (line.empty()) continue;
    // The frame takes hours 00 to 23 only.
    BinkdLine parsed;
    if (BinkdLine::parse(line, parsed) && line.compare(9, 2, "24") != 0) {
      ++framed;
    } else {
      ADD_FAILURE() << "line " << lines << ": " << line;
      break;
    }
  }
  EXPECT_GT(framed, 10000u);
  // And the program understands every line of it.
  BinaryRun binary;
  binary.directory = h.directory;
  binary.fd = "/nonexistent";
  binary.arguments = {"--binkd", "/LOG=" + log, "--json=" + h.path("s.json"), "/NP"};
  ASSERT_EQ(runBinary(binary), kStatusCompleted);
  EXPECT_EQ(Json::parse(h.readFile("s.json"))["lines_not_understood"], 0);
}

TEST(BinkdFaults, DatesThatAreNoneAreNullInTheJsonDocument) {
  BinkdLog d;
  // No line of binkd's: no first or last date.
  writeWholeFile(d.h.path("binkd.log"), "garbage\n");
  ASSERT_EQ(d.run(), kStatusCompleted);
  Json doc = d.json();
  for (const char* key : {"first_date", "first_date_text", "last_date", "last_date_text"}) {
    EXPECT_TRUE(doc[key].is_null()) << key << ": " << doc[key];
  }
  // A node only called in vain: no last session.
  writeWholeFile(d.h.path("binkd.log"),
                 "? 01 Mar 10:00:00 [3] connection to 1:3/3@fidonet failed: {111} Connection refused\n");
  setModified(d.h.path("binkd.log"), 2026, 3, 2);
  ASSERT_EQ(d.run({"--nodes"}), kStatusCompleted);
  doc = d.json();
  EXPECT_EQ(doc["first_date"], "2026-03-01T10:00:00");
  ASSERT_EQ(doc["nodes"].size(), 1u);
  for (const char* key : {"last_date", "last_time", "last_session", "last_session_text"}) {
    EXPECT_TRUE(doc["nodes"][0][key].is_null()) << key << ": " << doc["nodes"][0][key];
  }
  // An empty text is no longer a date of the document.
  for (const char* key : {"first_date", "first_date_text"}) {
    Json changed = doc;
    changed[key] = "";
    EXPECT_FALSE(matchesSchema(changed.dump())) << key;
  }
  Json changed = doc;
  changed["nodes"][0]["last_session"] = "";
  EXPECT_FALSE(matchesSchema(changed.dump()));
}

TEST(BinkdFaults, ARepeatedYearTakesTheLastAsTheOtherLongOptionsDo) {
  BinkdLog d;
  writeWholeFile(d.h.path("binkd.log"), readWholeFile(kSource + "/tests/fixtures/binkd/forms.log"));
  ASSERT_EQ(d.run({"--year=2029", "--year=2031"}), kStatusCompleted);
  EXPECT_EQ(d.json()["last_date"], "2031-01-01T00:06:01");
  ASSERT_EQ(d.run({"--year=2031", "--year=2029"}), kStatusCompleted);
  EXPECT_EQ(d.json()["last_date"], "2029-01-01T00:06:01");
}

TEST(BinkdFaults, AMissingLogIsNamedAsGiven) {
  for (const std::string name : {"missing.log", "Sub/Binkd"}) {
    RunHarness h;
    BinaryRun binary;
    binary.directory = h.directory;
    binary.fd = "/nonexistent";
    binary.arguments = {"--binkd", "/LOG=" + h.directory + "/" + name, "/NP"};
    EXPECT_EQ(runBinary(binary), kStatusFailed) << name;
    const std::string err = h.readFile("stderr.txt");
    EXPECT_TRUE(has(err, "Oh No! The File or path was not found!")) << err;
    EXPECT_TRUE(has(err, "the binkd log's path (/LOG=)")) << err;
    EXPECT_TRUE(has(err, "     Input Log: " + h.directory + "/" + name + "\n")) << err;
    EXPECT_FALSE(has(err, "FD environment")) << err;
    EXPECT_FALSE(has(err, "FD Log Dir")) << err;
    EXPECT_TRUE(has(err, "       Log Dir: " + h.directory + (name == "missing.log" ? "\n" : "/Sub\n"))) << err;
  }
}

}  // namespace
}  // namespace talmor
