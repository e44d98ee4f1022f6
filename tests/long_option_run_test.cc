// The long options as the binary takes them: a long option it does not
// know is refused before anything is opened, and the help lists every one
// that it knows.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/long_options.h"
#include "failure/run_end.h"
#include "support/batch_process.h"
#include "support/json_schema.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";

// Typed as on a command line: each refused before the log or the report is
// opened, with one line on standard error, with or without FD.
TEST(LongOptionRun, UnknownLongOptionsAreRefusedBeforeAnythingIsOpened) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--incremetal"}, "Talmor: unknown option \"--incremetal\"; did you mean --incremental?\n"},
      {{"/NP", "--node"}, "Talmor: unknown option \"--node\"; did you mean --nodes?\n"},
      {{"--json", "-"}, "Talmor: unknown option \"--json\"; did you mean --json=PATH?\n"},
      {{"-nodes", "/NB"}, "Talmor: unknown option \"-nodes\"; did you mean --nodes?\n"},
      {{"--Stats"}, "Talmor: unknown option \"--Stats\"; talmor --help lists the options\n"},
  };
  for (const auto& c : cases) {
    for (const bool withFd : {true, false}) {
      RunHarness h;
      h.writeFile("FD.LOG", kDay);
      BatchCall call{c.arguments, std::nullopt};
      if (withFd) call.fd = h.directory;
      BatchProcess run(h.directory, call);
      EXPECT_EQ(run.wait(), kStatusRejected) << c.arguments[0];
      EXPECT_EQ(h.readFile("stderr.txt"), c.err) << c.arguments[0];
      EXPECT_EQ(h.readFile("stdout.txt"), "");
      for (const char* name : {"TALMOR.LOG", "TALMOR.NOD", "TALMOR.STA", "TALMOR.ERR", "-"}) {
        EXPECT_FALSE(h.fileExists(name)) << c.arguments[0] << " " << name;
      }
    }
  }
}

// An option that the kind of log read does not take is refused, not
// taken and left to do nothing: its text on standard error, status 2,
// nothing written.
TEST(LongOptionRun, OptionsOfTheOtherKindOfLogAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--year=2026"}, "--year= and --rotated are read only with --binkd."},
      {{"/NP", "--rotated"}, "--year= and --rotated are read only with --binkd."},
  };
  for (const auto& c : cases) {
    RunHarness h;
    h.writeFile("FD.LOG", kDay);
    BatchProcess run(h.directory, {c.arguments, h.directory});
    EXPECT_EQ(run.wait(), kStatusRejected) << c.arguments.back();
    EXPECT_NE(h.readFile("stderr.txt").find(c.err), std::string::npos)
        << c.arguments.back() << ": " << h.readFile("stderr.txt");
    for (const char* name : {"TALMOR.LOG", "TALMOR.NOD", "TALMOR.STA", "TALMOR.ERR"}) {
      EXPECT_FALSE(h.fileExists(name)) << c.arguments.back() << " " << name;
    }
  }
}

// A number of threads or a chunk size that is no number in its range is
// refused before anything is opened, with or without --binkd; one in its
// range leaves the outputs of a run without it.
TEST(LongOptionRun, ThreadsAndChunkSizeAreCheckedAndChangeNoOutput) {
  const struct {
    std::string option;
    std::string err;  // empty: taken
  } cases[] = {
      {"--threads=0", "--threads=0 is not a number of threads from 1 to 256."},
      {"--threads=257", "--threads=257 is not a number of threads from 1 to 256."},
      {"--threads=four", "--threads=four is not a number of threads from 1 to 256."},
      {"--threads=", "--threads= is not a number of threads from 1 to 256."},
      {"--threads=-2", "--threads=-2 is not a number of threads from 1 to 256."},
      {"--chunk-size=0", "--chunk-size=0 is not a number of bytes from 1 to 1073741824."},
      {"--chunk-size=4M", "--chunk-size=4M is not a number of bytes from 1 to 1073741824."},
      {"--chunk-size=1073741825",
       "--chunk-size=1073741825 is not a number of bytes from 1 to 1073741824."},
      {"--threads=1", ""},
      {"--THREADS=256", ""},
      {"--chunk-size=1", ""},
      {"--Chunk-Size=1073741824", ""},
  };
  const std::string log = kDay + "00:09:31  RING\r\n00:09:40  CONNECT 2400\r\n";
  RunHarness plain;
  plain.writeFile("FD.LOG", log);
  BatchProcess before(plain.directory, {{"/NP", "/NB", "--nodes"}, plain.directory});
  ASSERT_EQ(before.wait(), kStatusCompleted);
  for (const auto& c : cases) {
    for (const bool binkd : {false, true}) {
      if (binkd && c.err.empty()) continue;
      SCOPED_TRACE(c.option + (binkd ? " --binkd" : ""));
      RunHarness h;
      h.writeFile("FD.LOG", log);
      std::vector<std::string> arguments = {"/NP", "/NB", "--nodes", c.option};
      if (binkd) arguments = {"--binkd", "/LOG=FD.LOG", c.option};
      BatchProcess run(h.directory, {arguments, h.directory});
      if (c.err.empty()) {
        EXPECT_EQ(run.wait(), kStatusCompleted);
        EXPECT_EQ(h.readFile("stderr.txt"), "");
        EXPECT_EQ(h.readFile("stdout.txt"), plain.readFile("stdout.txt"));
        EXPECT_EQ(h.readFile("TALMOR.NOD"), plain.readFile("TALMOR.NOD"));
        // The report's header holds the moment of its run and the tail.
        const std::string report = h.readFile("TALMOR.LOG");
        const std::string reportBefore = plain.readFile("TALMOR.LOG");
        const std::size_t body = report.find(kDay.substr(0, 20));
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(report.substr(body), reportBefore.substr(reportBefore.find(kDay.substr(0, 20))));
        continue;
      }
      EXPECT_EQ(run.wait(), kStatusRejected);
      EXPECT_NE(h.readFile("stderr.txt").find(c.err), std::string::npos) << h.readFile("stderr.txt");
      for (const char* name : {"TALMOR.LOG", "TALMOR.NOD", "TALMOR.ERR"}) {
        EXPECT_FALSE(h.fileExists(name)) << name;
      }
    }
  }
}

// A run with the same options spelt right completes.
TEST(LongOptionRun, KnownLongOptionsInAnyCase) {
  RunHarness h;
  h.writeFile("FD.LOG", kDay);
  BatchProcess run(h.directory, {{"--Nodes", "/np", "--INCREMENTAL", "--json=Out.json"}, h.directory});
  EXPECT_EQ(run.wait(), kStatusCompleted);
  EXPECT_EQ(h.readFile("stderr.txt"), "");
  for (const char* name : {"TALMOR.LOG", "TALMOR.NOD", "TALMOR.STA", "Out.json"}) {
    EXPECT_TRUE(h.fileExists(name)) << name;
  }
  EXPECT_TRUE(fileMatchesSchema(h.path("Out.json")));
}

// "--help" on standard output names every long option of the table, and
// the manual page; "/?" names none of them.
TEST(LongOptionRun, HelpListsEveryLongOption) {
  for (const char* argument : {"--help", "-h", "/?"}) {
    RunHarness h;
    BatchProcess run(h.directory, {{argument}, h.directory});
    EXPECT_EQ(run.wait(), kStatusCompleted) << argument;
    const std::string out = h.readFile("stdout.txt");
    const bool listed = std::string(argument) != "/?";
    for (const LongOption& option : LongOptions::table()) {
      std::string name(option.name);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(out.find("\n " + name) != std::string::npos, listed) << argument << " " << name;
    }
    EXPECT_EQ(out.find("man talmor") != std::string::npos, listed) << argument;
    EXPECT_EQ(h.readFile("stderr.txt"), "");
  }
}

}  // namespace
}  // namespace talmor
