// Hostile settings and input, run through the binary: an empty FD,
// paths as long as the system allows, a log that is one run of NUL bytes,
// standard output that cannot be written, node texts with separators, and
// stop signals while such input is read.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/batch_process.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(HostileInput, EmptyFdIsNotSet) {
  struct Case {
    std::optional<std::string> fd;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"", {"/NP", "/NB"}},
      // A path for one of the two names does not make up for it.
      {"", {"/LOG=./FD.LOG", "/OUT=REPORT.TXT"}},
      {std::nullopt, {"/LOG=FD.LOG", "/OUT=./REPORT.TXT"}},
      {std::nullopt, {"/OUT=./REPORT.TXT"}},
      {"", {"/LOG=", "/OUT=./REPORT.TXT"}},
  };
  for (const Case& c : cases) {
    RunHarness h;
    h.writeFile("FD.LOG", kDay);
    BatchProcess run(h.directory, {c.arguments, c.fd});
    EXPECT_EQ(run.wait(), kStatusRejected);
    const std::string err = h.readFile("stderr.txt");
    EXPECT_EQ(firstLine(err), "Oh No! FD environment variable has not been set!");
    EXPECT_NE(err.find("Ending Talmor! 2.11    :(\n"), std::string::npos);
    EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
    EXPECT_FALSE(h.fileExists("REPORT.TXT"));
  }
}

// Paths of about 130,000 characters (the most that one variable or
// argument may hold): the run ends at once with the invalid-name screen.
// Before, shortening the status line alone took many seconds; the bound
// here only keeps a hang from stopping the suite.
TEST(HostileInput, LongPathsEndTheRunAtOnce) {
  const std::string component = "/" + std::string(130000, 'd');
  std::string components = "/tmp";
  while (components.size() < 130000) components += "/d";
  struct Case {
    std::string fd;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {component, {}},
      {components, {}},
      {component, {"/LOG=" + components, "/OUT=" + components}},
      {components, {"/NP", "/LOG=" + component, "/OUT=" + components, "/BBS=" + component}},
  };
  for (const Case& c : cases) {
    RunHarness h;
    BatchProcess run(h.directory, {c.arguments, c.fd});
    EXPECT_EQ(run.wait(10000), kStatusFailed) << c.fd.substr(0, 8);
    EXPECT_EQ(firstLine(h.readFile("stderr.txt")),
              "Oh No! An Invalid file name has been supplied!");
  }
}

// A log of 40 MB of NUL bytes and no line end: the line is cut at 16 MiB,
// and the failure texts show its first 1,000 characters only.
TEST(HostileInput, ARunOfNulBytesGivesShortFailureTexts) {
  RunHarness h;
  {
    std::ofstream log(h.path("FD.LOG"), std::ios::binary);
    const std::string block(1 << 20, '\0');
    for (int i = 0; i < 40; ++i) log.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  BatchProcess run(h.directory, {{}, h.directory});
  EXPECT_EQ(run.wait(), kStatusFailed);
  const std::string err = h.readFile("stderr.txt");
  const std::string report = h.readFile("TALMOR.ERR");
  EXPECT_LT(err.size(), 2048u);
  EXPECT_LT(report.size(), 2048u);
  EXPECT_NE(err.find("Error Code: 14 occured on processing Log line 1 :\n"), std::string::npos);
  // NUL shows as a blank on the screen; the report file keeps the bytes.
  EXPECT_NE(err.find("\n" + std::string(1000, ' ') + "...\n"), std::string::npos);
  EXPECT_NE(report.find("\r\n" + std::string(1000, '\0') + "...\r\n"), std::string::npos);
}

// A stop signal while such a line is read (from a FIFO, so that the test
// decides how far the reading is) ends the run as a stop, not a failure.
TEST(HostileInput, StopSignalDuringALongLine) {
  for (const int signal : {SIGTERM, SIGINT}) {
    RunHarness h;
    ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
    BatchProcess run(h.directory, {{}, h.directory});
    const int fifo = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    const std::string block(1 << 20, '\0');
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(::write(fifo, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    }
    ASSERT_TRUE(run.waitUntilPolling(fifo));
    run.signal(signal);
    EXPECT_EQ(run.wait(), kStatusAborted);
    ::close(fifo);
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    // SIGINT keeps the report read so far; SIGTERM leaves none, as there
    // was none before.
    EXPECT_EQ(h.readFile("stderr.txt"),
              "Talmor: stopped by " + name + " at log line 1; " +
                  (signal == SIGTERM ? "no report was written to " + h.path("TALMOR.LOG")
                                     : std::string("the report holds the lines up to there")) +
                  "\n");
    EXPECT_FALSE(h.fileExists("TALMOR.ERR"));
    EXPECT_EQ(h.fileExists("TALMOR.LOG"), signal == SIGINT);
    if (signal == SIGINT) {
      EXPECT_NE(h.readFile("TALMOR.LOG").find(" Produced on: "), std::string::npos);
    }
  }
}

// The help and the version on a standard output that takes nothing: status
// 1 and the reason on standard error; on one that takes them, status 0.
TEST(HostileInput, HelpAndVersionThatCannotBeWritten) {
  struct Case {
    std::string argument;
    std::string out;
    int status;
    std::string err;
  };
  const std::string full = "Talmor: cannot write standard output: No space left on device\n";
  const Case cases[] = {
      {"--version", "/dev/full", kStatusFailed, full},
      {"/?", "/dev/full", kStatusFailed, full},
      {"--help", "/dev/full", kStatusFailed, full},
      {"--version", "stdout.txt", kStatusCompleted, ""},
      {"/?", "stdout.txt", kStatusCompleted, ""},
  };
  for (const Case& c : cases) {
    RunHarness h;
    BatchCall call{{c.argument}, h.directory};
    call.out = c.out;
    BatchProcess run(h.directory, call);
    EXPECT_EQ(run.wait(), c.status) << c.argument << " " << c.out;
    EXPECT_EQ(h.readFile("stderr.txt"), c.err) << c.argument << " " << c.out;
  }
}

// A node text with a separator is refused as a node text that is too long
// is, and names the character.
TEST(HostileInput, NodeWithASeparatorIsRefused) {
  struct Case {
    std::string argument;
    std::string explanation;
    std::string supplied;
  };
  const Case cases[] = {
      {"/NODE=/X", "The /NODE parameter cannot contain the character \"/\".",
       "You have supplied /NODE=/"},
      {"/NODE=A\\B", "The /NODE parameter cannot contain the character \"\\\".",
       "You have supplied /NODE=A\\"},
      {"/node=a/", "The /NODE parameter cannot contain the character \"/\".",
       "You have supplied /NODE=A/"},
      {"/NODE=1234", "The /NODE parameter can only be 2 characters in length.",
       "You have supplied /NODE=123"},
  };
  for (const Case& c : cases) {
    RunHarness h;
    h.writeFile("FD.LOG", kDay);
    BatchProcess run(h.directory, {{"/BBS=.", c.argument}, h.directory});
    EXPECT_EQ(run.wait(), kStatusRejected) << c.argument;
    EXPECT_EQ(h.readFile("stderr.txt"), "\nTalmor Statistics Generator 2.11\n\n" +
                                            c.explanation + "\n" + c.supplied + "\n\n")
        << c.argument;
    EXPECT_EQ(h.readFile("stdout.txt"), "");
    EXPECT_FALSE(h.fileExists("TALMOR"));
    EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
  }
}

}  // namespace
}  // namespace talmor
