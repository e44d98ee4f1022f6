// Runs the talmor binary itself in batch mode (stdin from /dev/null, output
// to files) and checks its exit status, its messages and the files it
// leaves behind.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_harness.h"

namespace talmor {
namespace {

// What one finished run left: `status` is the exit code, or -1 when the shell did not exit
// normally. `out` and `err` are read back from the files the shell redirected into, so they hold
// the whole text of each stream.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the binary in h's directory with FD set to it (unless fd is null).
Outcome runTalmor(RunHarness& h, const std::string& arguments,
                  const char* fd = "") {
  // The arguments go in unquoted, so the shell splits them at blanks: "/NP /NB" reaches the binary
  // as two arguments.
  std::string command = "cd '" + h.directory + "' && ";
  if (fd == nullptr) {
    // Unsetting FD also hides one inherited from the environment the tests run in. An empty `fd`
    // is a different case and means the harness's directory.
    command += "env -u FD ";
  } else {
    command += "FD='" + (*fd ? std::string(fd) : h.directory) + "' ";
  }
  command += std::string(TALMOR_BINARY) + " " + arguments +
             " </dev/null >stdout.txt 2>stderr.txt";
  // std::system gives a wait status, not an exit code, so it has to be taken apart with the W
  // macros.
  const int raw = std::system(command.c_str());
  Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, h.readFile("stdout.txt"),
                  h.readFile("stderr.txt")};
  return outcome;
}

int countLines(const std::string& text, const std::string& end) {
  int lines = 0;
  // The search goes on after each match, so "a\r\n\r\n" counts as 2 and a last line without its
  // end is not counted. `end` must not be empty, or the loop would never advance.
  for (std::size_t at = text.find(end); at != std::string::npos;
       at = text.find(end, at + end.size())) {
    ++lines;
  }
  return lines;
}

TEST(EndToEnd, EmptyLogGivesTheHeaderAndTheScreenCopy) {
  RunHarness h;
  h.writeFile("FD.LOG", "");
  const Outcome outcome = runTalmor(h, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const std::string report = h.readFile("TALMOR.LOG");
  // Five header lines, the empty line before the copy, the 19-line copy.
  EXPECT_EQ(countLines(report, "\r\n"), 5 + 1 + 19);
  EXPECT_EQ(report.substr(0, 3), "\xDA\xC4\xC4");
  EXPECT_NE(report.find("\r\n Produced on: "), std::string::npos);
}

TEST(EndToEnd, MissingFdVariable) {
  RunHarness h;
  h.writeFile("FD.LOG", "");
  // Both paths are given here, and the run must still end with status 2 for want of FD.
  const Outcome outcome = runTalmor(h, "/LOG=/TMP/X.LOG /OUT=Y.LOG", nullptr);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(countLines(outcome.err, "\n"), 8);
  EXPECT_EQ(outcome.err.substr(0, 48), "Oh No! FD environment variable has not been set!");
  EXPECT_NE(outcome.err.find("Ending Talmor! 2.11    :("), std::string::npos);
  EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
}

TEST(EndToEnd, CommandLineEndings) {
  struct Case {
    const char* arguments;
    int status;
    const char* expected;  // in stdout for status 0, else in stderr
    int lines;
  } cases[] = {
      {"/?", 0, " /NoPause   means that the program will not pause", 35},
      {"/NODE=1234", 2, "You have supplied /NODE=123\n", 6},
      {"/DIR=?", 2, "/DIR= is no longer a valid parameter as /LOG= can now", 6},
      {"--version", 0, "Talmor Statistics Generator 2.11", 1},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so a report left by one cannot affect the check of the
    // next.
    RunHarness h;
    h.writeFile("FD.LOG", "");
    const Outcome outcome = runTalmor(h, c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments;
    // The line count below covers the whole stream, so an extra message there fails the case even
    // when the expected text is present.
    const std::string& text = c.status == 0 ? outcome.out : outcome.err;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.arguments << "\n" << text;
    EXPECT_EQ(countLines(text, "\n"), c.lines) << c.arguments;
    EXPECT_FALSE(h.fileExists("TALMOR.LOG")) << c.arguments;
  }
}

TEST(EndToEnd, MissingLogOrDirectoryGivesTheNotFoundScreen) {
  for (const char* arguments : {"/LOG=NOSUCH.LOG", "/OUT=/NO/SUCH/DIR/R.LOG"}) {
    RunHarness h;
    h.writeFile("FD.LOG", "");
    const Outcome outcome = runTalmor(h, arguments);
    EXPECT_EQ(outcome.status, 1) << arguments;
    EXPECT_EQ(outcome.err.substr(0, 38), "Oh No! The File or path was not found!") << arguments;
    EXPECT_NE(outcome.err.find("     Input Log: "), std::string::npos);
    // A path that is not found gets the screen alone, whereas the refused report in the next test
    // does leave TALMOR.ERR.
    EXPECT_FALSE(h.fileExists("TALMOR.ERR")) << arguments;
  }
}

TEST(EndToEnd, ReportNamingTheLogIsRefusedAndTheLogKept) {
  RunHarness h;
  const std::string log = "+ 12:00:00  RING\r\n= 12:00:10  NO CARRIER\r\n";
  h.writeFile("FD.LOG", log);
  const Outcome outcome = runTalmor(h, "/OUT=FD.LOG");
  EXPECT_EQ(outcome.status, 1);
  // The blank after 55 keeps a longer code, such as 550, from matching.
  EXPECT_NE(outcome.err.find("Error Code: 55 "), std::string::npos) << outcome.err;
  // Opening the report for writing before the refusal could empty the log, so its bytes are
  // compared.
  EXPECT_EQ(h.readFile("FD.LOG"), log);
  EXPECT_TRUE(h.fileExists("TALMOR.ERR"));
}

TEST(EndToEnd, SampleMailerDirectoryCompletes) {
  RunHarness h;
  const std::string sample = std::string(TALMOR_SOURCE_DIR) + "/samples/fd";
  const Outcome outcome =
      runTalmor(h, "/NP /NB /OUT=" + h.directory + "/R.LOG /BBS=" + h.directory,
                sample.c_str());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::string report = h.readFile("R.LOG");
  EXPECT_NE(report.find("Trans:  Sent"), std::string::npos);
  EXPECT_TRUE(h.fileExists("TALMOR.ANS"));
  EXPECT_TRUE(h.fileExists("TALMOR.ASC"));
  EXPECT_TRUE(h.fileExists("TALMOR.ASL"));
}

}  // namespace
}  // namespace talmor
