// An output whose reader has gone: the JSON document on standard output
// piped into a reader that stops early or fails, the help and the version
// on a pipe that nobody reads. The run ends quietly with the status of a
// program ended by SIGPIPE, its other outputs and its state in place.
// And a run without FD whose log and report are both paths.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/json_schema.h"
#include "support/mailer_directory.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// Starts `program` with `arguments` in `directory`: standard input from
// `in` (or /dev/null), standard output to `out` (or /dev/null), standard
// error to `err` (a file), and the environment `environment` as it is.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& directory, int in, int out, const std::string& err,
            const std::vector<std::string>& environment) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  const int null = ::open("/dev/null", O_RDWR);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (null < 0 || errFd < 0) ::_exit(126);
  ::dup2(in >= 0 ? in : null, 0);
  ::dup2(out >= 0 ? out : null, 1);
  ::dup2(errFd, 2);
  for (int fd = 3; fd < 256; ++fd) ::close(fd);
  // As a shell starts it: SIGPIPE at its default.
  ::signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

// The exit status, or minus the signal that ended the process.
int waitFor(pid_t pid) {
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return -1000;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

std::vector<std::string> withFd(const MailerDirectory& d) {
  return {"FD=" + d.path, "PATH=/usr/bin:/bin", "TERM=dumb"};
}

// A log of `sessions` incoming mail sessions, each from an address of its
// own, so that the JSON document's node table is large.
std::string manyNodes(int sessions) {
  std::string log = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
  for (int i = 0; i < sessions; ++i) {
    const std::string address = "2:" + std::to_string(100 + i / 100) + "/" + std::to_string(i % 100);
    log += "+ 18:00:00  RING\r\n+ 18:00:04  CONNECT 28800/ARQ/V34\r\n"
           "+ 18:00:06  Some BBS " + std::to_string(i) + ", Somewhere, " + address + "\r\n"
           "+ 18:00:07  Sent 00000001.PKT, 1234, 2000 cps\r\n"
           "+ 18:01:00  From " + address + ", 0:54, 20\r\n";
  }
  return log;
}

// The report without its fourth line (the time of the run), the BBS
// screens and the node summary.
std::string outputs(const MailerDirectory& d) {
  std::string text = readWholeFile(d.file("TALMOR.LOG"));
  std::size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = text.find("\r\n", at) + 2;
  const std::size_t end = text.find("\r\n", at);
  if (end != std::string::npos) text.erase(at, end - at);
  for (const char* name : {"bbs/TALMOR.ANS", "bbs/TALMOR.ASC", "bbs/TALMOR.ASL", "TALMOR.NOD"}) {
    text += "|" + readWholeFile(d.file(name));
  }
  return text;
}

const std::vector<std::string> kRunArguments = {"/NP", "/NB", "/BBS=bbs", "--nodes",
                                                "--incremental", "--json=-"};

// Talmor's standard output piped into a reader (head, a failing jq) as a
// shell pipeline would: a document far larger than a pipe holds, so the
// reader is gone before the document is written out.
TEST(OutputClosed, JsonIntoAReaderThatStopsEarly) {
  const std::string log = manyNodes(8000);
  MailerDirectory reference;
  writeWholeFile(reference.file("FD.LOG"), log);
  {
    const int out = ::open(reference.file("doc.json").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    const pid_t run = spawn(TALMOR_BINARY, kRunArguments, reference.path, -1, out,
                            reference.file("stderr.txt"), withFd(reference));
    ::close(out);
    ASSERT_EQ(waitFor(run), kStatusCompleted);
  }
  ASSERT_GT(std::filesystem::file_size(reference.file("doc.json")), 1u << 20);
  EXPECT_TRUE(fileMatchesSchema(reference.file("doc.json")));
  const std::string expected = outputs(reference);

  const struct {
    std::string name;
    std::vector<std::string> reader;
    int readerStatus;
    int status;
  } readers[] = {
      {"head", {"/usr/bin/head", "-c", "10"}, 0, kStatusOutputClosed},
      {"jq with a filter that does not compile", {"/usr/bin/jq", ".["}, 3, kStatusOutputClosed},
      {"nothing", {}, 0, kStatusOutputClosed},
      // A filter that fails on the document once it has read it whole: the
      // document was written out, the run completed.
      {"jq failing after the document", {"/usr/bin/jq", ".nodes[0] | error"}, 5, kStatusCompleted},
  };
  for (const auto& r : readers) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), log);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t reader = -1;
    if (!r.reader.empty()) {
      reader = spawn(r.reader[0], {r.reader.begin() + 1, r.reader.end()}, d.path, pipeFds[0], -1,
                     d.file("reader-stderr.txt"), {"PATH=/usr/bin:/bin"});
    }
    ::close(pipeFds[0]);
    const pid_t run = spawn(TALMOR_BINARY, kRunArguments, d.path, -1, pipeFds[1],
                            d.file("stderr.txt"), withFd(d));
    ::close(pipeFds[1]);
    EXPECT_EQ(waitFor(run), r.status) << r.name;
    if (reader > 0) {
      EXPECT_EQ(waitFor(reader), r.readerStatus) << r.name;
    }
    EXPECT_EQ(readWholeFile(d.file("stderr.txt")), "") << r.name;
    EXPECT_FALSE(std::filesystem::exists(d.file("TALMOR.ERR"))) << r.name;
    EXPECT_EQ(outputs(d), expected) << r.name;
    // The state was saved: the next run reads nothing again and completes.
    EXPECT_TRUE(std::filesystem::exists(d.file("TALMOR.STA"))) << r.name;
    const pid_t again = spawn(TALMOR_BINARY, kRunArguments, d.path, -1, -1, d.file("stderr.txt"),
                              withFd(d));
    EXPECT_EQ(waitFor(again), kStatusCompleted) << r.name;
    EXPECT_EQ(outputs(d), expected) << r.name;
  }
}

// The help and the version on a pipe whose reader has gone: status 141
// and not a word; a JSON document into such a pipe likewise, also from a
// log of one day line.
TEST(OutputClosed, HelpVersionAndSmallJsonOnAPipeWithoutReader) {
  const std::vector<std::string> cases[] = {
      {"--help"}, {"-h"}, {"/?"}, {"--version"}, {"/NP", "--json=-"}, {"--json=/dev/stdout"},
      {"--binkd", "/LOG=binkd.log", "/NP", "--json=-"},
  };
  for (const auto& arguments : cases) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), "----------  Mon 01 Jan 96, FD 2.20.mL\r\n");
    writeWholeFile(d.file("binkd.log"),
                   "- 31 Dec 10:00:00 [100] incoming from 192.0.2.7 (40512)\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);
    const pid_t run = spawn(TALMOR_BINARY, arguments, d.path, -1, pipeFds[1], d.file("stderr.txt"),
                            withFd(d));
    ::close(pipeFds[1]);
    EXPECT_EQ(waitFor(run), kStatusOutputClosed) << arguments[0];
    EXPECT_EQ(readWholeFile(d.file("stderr.txt")), "") << arguments[0];
    EXPECT_FALSE(std::filesystem::exists(d.file("TALMOR.ERR"))) << arguments[0];
    const bool reads = arguments.back().starts_with("--json");
    EXPECT_EQ(std::filesystem::exists(d.file("TALMOR.LOG")), reads) << arguments[0];
  }
}

// A report that is such a pipe is no JSON document: the run fails as
// before, with its failure screen and code 57.
TEST(OutputClosed, AReportOnAPipeWithoutReaderStillFails) {
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), "----------  Mon 01 Jan 96, FD 2.20.mL\r\n");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);
  const pid_t run = spawn(TALMOR_BINARY, {"/NP", "/OUT=/dev/stdout"}, d.path, -1, pipeFds[1],
                          d.file("stderr.txt"), withFd(d));
  ::close(pipeFds[1]);
  EXPECT_EQ(waitFor(run), kStatusFailed);
  EXPECT_NE(readWholeFile(d.file("stderr.txt")).find("57"), std::string::npos);
}

// With an empty environment (env -i), a run whose log and report are
// given as full paths completes, and writes nothing but its report; one
// that fails (a number too large for its figure) leaves its error report
// beside the report.
TEST(OutputClosed, WithoutAnyEnvironmentFullPathsRun) {
  MailerDirectory d;
  std::filesystem::create_directory(d.file("fd"));
  std::filesystem::create_directory(d.file("out"));
  std::filesystem::create_directory(d.file("cwd"));
  writeWholeFile(d.file("fd/FD.LOG"), manyNodes(3));
  const pid_t run = spawn(TALMOR_BINARY,
                          {"/LOG=" + d.file("fd/FD.LOG"), "/OUT=" + d.file("out/Report.log"), "/NP"},
                          d.file("cwd"), -1, -1, d.file("stderr.txt"), {});
  EXPECT_EQ(waitFor(run), kStatusCompleted);
  EXPECT_EQ(readWholeFile(d.file("stderr.txt")), "");
  EXPECT_NE(readWholeFile(d.file("out/Report.log")).find("Poller: Some BBS 2, 2:100/2"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(d.file("cwd")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.file("out")), {}), 1);

  writeWholeFile(d.file("fd/BAD.LOG"), "----------  Mon 01 Jan 96, FD 2.20.mL\r\n"
                                       "+ 18:00:00  RING\r\n+ 18:00:04  CONNECT 28800/ARQ/V34\r\n"
                                       "+ 18:00:06  Some BBS, Somewhere, 2:100/1\r\n"
                                       "+ 18:00:07  Sent 00000001.PKT, 1" + std::string(39, '0') +
                                       ", 2000 cps\r\n");
  const pid_t failing = spawn(TALMOR_BINARY,
                              {"/LOG=" + d.file("fd/BAD.LOG"), "/OUT=" + d.file("out/Report.log"), "/NP"},
                              d.file("cwd"), -1, -1, d.file("stderr.txt"), {});
  EXPECT_EQ(waitFor(failing), kStatusFailed);
  const std::string error = readWholeFile(d.file("out/TALMOR.ERR"));
  EXPECT_NE(error.find("    FD Log Dir: * FD Environment variable not found *"), std::string::npos)
      << error;
  EXPECT_TRUE(std::filesystem::is_empty(d.file("cwd")));
}

}  // namespace
}  // namespace talmor
