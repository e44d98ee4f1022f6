// Faults of the system around a run: a full disk, screen directories that
// are missing or not writable, an error report that cannot be written,
// signals while the log is read, and a log that grows while it is read.
// The signal tests run the binary on a FIFO, so the test decides what the
// program has read when the signal comes.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";

// Starts the binary in batch mode in h's directory (FD set to it), with
// the arguments; standard output and error go to files there.
pid_t startTalmor(RunHarness& h, const std::vector<std::string>& arguments) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(h.directory.c_str()) != 0) ::_exit(126);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::setenv("FD", h.directory.c_str(), 1);
  std::vector<char*> argv{const_cast<char*>(TALMOR_BINARY)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(TALMOR_BINARY, argv.data());
  ::_exit(127);
}

// A program that hangs fails the test instead of stopping the suite: the
// waits below give up after this many looks, a millisecond apart.
constexpr int kHangLimit = 60000;

// The exit status, or -signal when a signal ended the process; a process
// that does not end is killed and gives -SIGKILL.
int waitTalmor(pid_t pid) {
  int raw = 0;
  for (int look = 0; ::waitpid(pid, &raw, WNOHANG) != pid; ++look) {
    if (look == kHangLimit) ::kill(pid, SIGKILL);
    ::usleep(1000);
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

int runTalmor(RunHarness& h, const std::vector<std::string>& arguments) {
  return waitTalmor(startTalmor(h, arguments));
}

// Whether the process has ended (and waits to be collected).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && in >> field;) ++i;
  return !in || field == "Z";
}

// Waits until the program has taken every byte written to the FIFO (when
// one is given) and sleeps in its wait for more of the log. False when the
// program ended instead.
bool waitUntilWaitingForLog(pid_t pid, int fifo = -1) {
  for (int look = 0; look < kHangLimit; ++look) {
    if (ended(pid)) return false;
    int unread = 0;
    if (fifo >= 0) ::ioctl(fifo, FIONREAD, &unread);
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string sleepingIn;
    in >> sleepingIn;
    if (unread == 0 && sleepingIn.find("poll") != std::string::npos) return true;
    ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  return false;
}

TEST(Faults, ReportOnAFullDisk) {
  RunHarness h;
  h.writeFile("FD.LOG", kDay);
  EXPECT_EQ(runTalmor(h, {"/OUT=/dev/full"}), kStatusFailed);
  const std::string needle = "Error Code: 61 occured";
  EXPECT_NE(h.readFile("stderr.txt").find(needle), std::string::npos);
  EXPECT_NE(h.readFile("TALMOR.ERR").find(needle), std::string::npos);
}

TEST(Faults, ReportBeyondTheFileSizeLimit) {
  // The limit is inherited by the program; the report of the sample log is
  // far longer, the error report far shorter.
  RunHarness h;
  std::ifstream sample(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  ASSERT_GT(log.size(), 100000u);
  h.writeFile("FD.LOG", log);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 16384;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  const pid_t pid = startTalmor(h, {});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(waitTalmor(pid), kStatusFailed);  // not killed by SIGXFSZ
  const std::string needle = "Error Code: 61 occured";
  EXPECT_NE(h.readFile("stderr.txt").find(needle), std::string::npos);
  EXPECT_NE(h.readFile("TALMOR.ERR").find(needle), std::string::npos);
}

TEST(Faults, ScreenDirectoryMissing) {
  RunHarness h;
  h.writeFile("FD.LOG", kDay);
  h.writeFile("TALMOR.LOG", "the report of the run before\r\n");
  EXPECT_EQ(runTalmor(h, {"/BBS=NOSUCH"}), kStatusFailed);
  const std::string err = h.readFile("stderr.txt");
  EXPECT_EQ(err.substr(0, 38), "Oh No! The File or path was not found!");
  EXPECT_FALSE(h.fileExists("TALMOR.ERR"));
  // The report is put in place only with the screens: the one before stays.
  EXPECT_EQ(h.readFile("TALMOR.LOG"), "the report of the run before\r\n");
  EXPECT_NE(err.find("Talmor: the previous report " + h.path("TALMOR.LOG") + " was kept\n"),
            std::string::npos)
      << err;
}

TEST(Faults, ScreenDirectoryNotWritable) {
  RunHarness h;
  ::mkdir(h.path("LOCKED").c_str(), 0555);
  // /sys refuses new files even to root; a directory without write
  // permission refuses them to everybody else.
  for (const std::string& directory : {h.path("LOCKED"), std::string("/sys")}) {
    if (directory != "/sys" && ::access(directory.c_str(), W_OK) == 0) {
      std::cout << "skipped " << directory << ": writable to this user (root)\n";
      continue;
    }
    RunHarness target;
    target.writeFile("FD.LOG", kDay);
    EXPECT_EQ(runTalmor(target, {"/BBS=" + directory}), kStatusFailed) << directory;
    EXPECT_NE(target.readFile("TALMOR.ERR").find("Error Code: 70 occured"),
              std::string::npos)
        << directory;
  }
}

TEST(Faults, ErrorReportThatCannotBeWritten) {
  RunHarness h;
  ::mkdir(h.path("TALMOR.ERR").c_str(), 0755);
  // A cost beyond the single range is an overflow.
  h.writeFile("FD.LOG", kDay + "+ 18:00:00  RING\r\n+ 18:00:04  CONNECT 2400\r\n"
                               "+ 18:00:06  Some BBS, 2:123/456\r\n"
                               "+ 18:01:00  From 2:123/456, 0:54, " +
                               std::string(40, '9') + "\r\n");
  EXPECT_EQ(runTalmor(h, {}), kStatusFailed);
  const std::string err = h.readFile("stderr.txt");
  EXPECT_NE(err.find("Error Code: 6 occured"), std::string::npos) << err;
  const std::string notice =
      "Talmor: cannot write " + h.directory + "/TALMOR.ERR: Is a directory\n"
      "Talmor: no report was written to " + h.directory + "/TALMOR.LOG\n";
  ASSERT_GE(err.size(), notice.size());
  EXPECT_EQ(err.substr(err.size() - notice.size()), notice);
}

// The report is standard output, a FIFO whose reader goes away before
// anything is written: the write fails, and the failure handler ends the
// run. The log is a FIFO too, so that the report is written only after its
// reader has gone.
TEST(Faults, ReportToAPipeWithoutReader) {
  RunHarness h;
  ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(h.path("stdout.txt").c_str(), 0600), 0);
  const pid_t pid = startTalmor(h, {"/OUT=/dev/stdout"});
  ::close(::open(h.path("stdout.txt").c_str(), O_RDONLY));
  const int log = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
  ASSERT_EQ(::write(log, kDay.data(), kDay.size()), static_cast<ssize_t>(kDay.size()));
  ::close(log);
  EXPECT_EQ(waitTalmor(pid), kStatusFailed);
  const std::string needle = "Error Code: 57 occured";
  EXPECT_NE(h.readFile("stderr.txt").find(needle), std::string::npos);
  EXPECT_NE(h.readFile("TALMOR.ERR").find(needle), std::string::npos);
}

// A report to standard output, a FIFO whose reader takes nothing, and a
// stop signal: the run ends as stopped with what the FIFO took, it never
// waits for room. The
// signal comes while a write waits that got part of its bytes in, or while
// the program waits for more of a log that is a FIFO too (the report's
// bytes still in its buffer).
TEST(Faults, StopSignalWithTheReportToAFifoThatIsNotRead) {
  std::string lines = kDay;
  for (int i = 0; i < 4000; ++i) lines += "! 12:00:00  an error line of the log\r\n";
  for (const bool logIsFifo : {false, true}) {
    SCOPED_TRACE(logIsFifo ? "waiting for the log" : "writing the report");
    RunHarness h;
    if (logIsFifo) {
      ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
    } else {
      h.writeFile("FD.LOG", lines);
    }
    ASSERT_EQ(::mkfifo(h.path("stdout.txt").c_str(), 0600), 0);
    const pid_t pid = startTalmor(h, {"/NP", "/NB", "/OUT=/dev/stdout"});
    const int reader = ::open(h.path("stdout.txt").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    int log = -1;
    if (logIsFifo) {
      log = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
      ASSERT_EQ(::write(log, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      ASSERT_TRUE(waitUntilWaitingForLog(pid, log));
    } else {
      bool writing = false;
      for (int look = 0; look < kHangLimit && !writing && !ended(pid); ++look) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
        std::string sleepingIn;
        in >> sleepingIn;
        writing = sleepingIn.find("pipe_write") != std::string::npos;
        if (!writing) ::usleep(1000);
      }
      ASSERT_TRUE(writing);
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitTalmor(pid), kStatusAborted);
    ::close(reader);
    if (log >= 0) ::close(log);
    const std::string stopped = "Talmor: stopped by SIGTERM at log line ";
    EXPECT_EQ(h.readFile("stderr.txt").substr(0, stopped.size()), stopped);
  }
}

// A signal while the program waits for more of a log that is a FIFO, before
// any writer came and after some lines: the run ends as Esc would end it,
// and one line on standard error says which signal stopped it where and
// which report is in place. SIGINT (the user's own stop) keeps the report
// read so far; SIGTERM and SIGHUP keep the report of the run before.
TEST(Faults, SignalWhileWaitingForTheLog) {
  const std::string before = "the report of the run before\r\n";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool linesFirst : {false, true}) {
      SCOPED_TRACE(std::to_string(signal) + (linesFirst ? " after lines" : ""));
      RunHarness h;
      h.writeFile("TALMOR.LOG", before);
      ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
      const pid_t pid = startTalmor(h, {});
      int fifo = -1;
      if (linesFirst) {
        fifo = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
        const std::string lines = kDay + "! 12:00:00  first error\r\n";
        ASSERT_EQ(::write(fifo, lines.data(), lines.size()),
                  static_cast<ssize_t>(lines.size()));
        ASSERT_TRUE(waitUntilWaitingForLog(pid, fifo));
      } else {
        ASSERT_TRUE(waitUntilWaitingForLog(pid));
      }
      ::kill(pid, signal);
      EXPECT_EQ(waitTalmor(pid), kStatusAborted);
      if (fifo >= 0) ::close(fifo);

      const std::string report = h.readFile("TALMOR.LOG");
      const std::string name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
      const std::string stopped =
          "Talmor: stopped by " + name + " at log line " + (linesFirst ? "2" : "0");
      if (signal == SIGINT) {
        EXPECT_NE(report.find(" Produced on: "), std::string::npos);
        EXPECT_EQ(report.find("ERROR: first error\r\n") != std::string::npos,
                  linesFirst);
        EXPECT_EQ(report.find("\xD5\xCD\xCD"), std::string::npos);  // no copy
        EXPECT_EQ(h.readFile("stderr.txt"), stopped + "; the report holds the lines up to there\n");
      } else {
        EXPECT_EQ(report, before);
        EXPECT_EQ(h.readFile("stderr.txt"),
                  stopped + "; the previous report " + h.path("TALMOR.LOG") + " was kept\n");
      }
      EXPECT_FALSE(h.fileExists("TALMOR.ERR"));
    }
  }
}

// A stop signal that the program was started with ignored (nohup, a job in
// the background of a script) stays ignored: the run reads on and completes.
TEST(Faults, StopSignalIgnoredAtStartStaysIgnored) {
  for (const int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    RunHarness h;
    ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, &previous);  // inherited by the child
    const pid_t pid = startTalmor(h, {});
    ::sigaction(signal, &previous, nullptr);
    const int fifo = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
    ASSERT_EQ(::write(fifo, kDay.data(), kDay.size()), static_cast<ssize_t>(kDay.size()));
    ASSERT_TRUE(waitUntilWaitingForLog(pid, fifo));
    ::kill(pid, signal);
    // A line after the signal is still taken: a stopped run would have
    // ended instead of waiting for more.
    const std::string line = "! 12:00:00  after the signal\r\n";
    ASSERT_EQ(::write(fifo, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(waitUntilWaitingForLog(pid, fifo));
    ::close(fifo);
    EXPECT_EQ(waitTalmor(pid), kStatusCompleted);
    EXPECT_EQ(h.readFile("stderr.txt"), "");
    const std::string report = h.readFile("TALMOR.LOG");
    EXPECT_NE(report.find("ERROR: after the signal\r\n"), std::string::npos);
    EXPECT_NE(report.find("\xD5\xCD\xCD"), std::string::npos);
  }
}

// Lines the mailer appends before the reader reaches the end are read; the
// run ends at the end it finds.
TEST(Faults, LogGrowingWhileRead) {
  RunHarness h;
  h.openLog("+ 12:00:00  one\r\n");
  h.next();
  {
    std::ofstream log(h.path("FD.LOG"), std::ios::binary | std::ios::app);
    log << "+ 12:00:01  two\r\n+ 12:00:02  thr";
  }
  h.next();
  EXPECT_EQ(h.run.line().text(), "+ 12:00:01  two");
  h.next();
  EXPECT_EQ(h.run.line().text(), "+ 12:00:02  thr");
  EXPECT_THROW(h.next(), EndOfLog);
  {
    std::ofstream log(h.path("FD.LOG"), std::ios::binary | std::ios::app);
    log << "ee\r\n";
  }
  EXPECT_TRUE(h.run.reader.atEnd());
}

}  // namespace
}  // namespace talmor
