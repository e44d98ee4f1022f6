// A run as root in directories that other users can write, and the files
// that such a user plants there: links to root's files, second names of
// files, FIFOs, a lock held for ever. Each case runs the binary as root
// (as cron does) or as an unprivileged user, and then looks at every file.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "platform/user_identity.h"
#include "support/batch_process.h"
#include "support/binary_run.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
const std::string kLog = kDay + crlf({"! 12:00:00  an error line of the log",
                                      "% 12:00:01  a note line of the log"});
// What a root-only file holds; it must reach no file the run writes.
const std::string kSecret = "SECRET-OF-ROOT";
const std::string kVictim = kDay + "! 12:00:02  " + kSecret + "\r\n";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Every file below `directory` (links not followed) with its bytes; a
// link, FIFO or socket shows as its kind.
std::map<std::string, std::string> everyFile(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (entry.is_symlink()) {
      files[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = slurp(entry.path());
    } else if (!entry.is_directory()) {
      files[name] = "special";
    }
  }
  return files;
}

std::string withoutProducedLine(const std::string& report) {
  const std::size_t at = report.find(" Produced on: ");
  if (at == std::string::npos) return report;
  return report.substr(0, at) + report.substr(report.find("\r\n", at));
}

class RootRunTest : public testing::Test {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "these attacks are on runs as root";
    const auto user = findUser("nobody");
    ASSERT_TRUE(user.has_value());
    nobody = *user;
    // Other users may go through the test's directory, not write it.
    ASSERT_EQ(::chmod(h.directory.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(h.path("root-only").c_str(), 0700), 0);
    put(h.path("root-only/VICTIM"), kVictim, 0600);
  }
  // A directory below the test's, of `owner` with `mode`.
  std::string directory(const std::string& name, uid_t owner, mode_t mode) {
    const std::string path = h.path(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << name;
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  int run(const std::string& fd, const std::vector<std::string>& arguments, int asUser = -1) {
    BinaryRun call;
    call.directory = h.directory;
    call.fd = fd;
    call.arguments = arguments;
    call.userId = asUser;
    return runBinary(call);
  }
  std::string err() const { return slurp(h.path("stderr.txt")); }
  // No file of the test's tree but the run's standard output and error
  // holds the root-only file's text, and that file is as it was.
  void expectSecretKept() {
    for (const auto& [name, bytes] : everyFile(h.directory)) {
      if (name == "root-only/VICTIM") continue;
      EXPECT_EQ(bytes.find(kSecret), std::string::npos) << name;
    }
    EXPECT_EQ(slurp(h.path("root-only/VICTIM")), kVictim);
  }

  RunHarness h;
  UserIdentity nobody;
};

// The user `nobody` owns the mailer directory (or a directory on another
// path of the run) and has put a link to root's file at the log's name, or
// made its way through a link or a shared directory. A run as root ends
// before it opens anything, with one line that names the place.
struct Planted {
  const char* name;
  std::function<void(RootRunTest&, std::string& fd, std::vector<std::string>& arguments)> plant;
  std::string place;  // below the test's directory: where the line says the run stopped
  std::string advice; // the end of the line
};

const std::string kAsNobody = "; run it as that user with --user=nobody\n";

class PlantedTest : public RootRunTest, public testing::WithParamInterface<Planted> {};

void PrintTo(const Planted& c, std::ostream* out) { *out << c.name; }

TEST_P(PlantedTest, RootRefusesToGoThroughIt) {
  const Planted& c = GetParam();
  std::string fd;
  std::vector<std::string> arguments{"/NP", "/NB"};
  c.plant(*this, fd, arguments);
  const auto before = everyFile(h.directory);
  EXPECT_EQ(run(fd, arguments), kStatusRejected);
  const std::string line = err();
  EXPECT_EQ(line.rfind("Talmor: a run as root does not go through " + h.path(c.place), 0), 0u)
      << line;
  ASSERT_GE(line.size(), c.advice.size());
  EXPECT_EQ(line.substr(line.size() - c.advice.size()), c.advice) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  auto after = everyFile(h.directory);
  after.erase("stdout.txt");
  after.erase("stderr.txt");
  EXPECT_EQ(after, before);  // nothing made, nothing changed
  expectSecretKept();
}

// The mailer's directory, its own, with FD.LOG a link to root's file.
void mailerOfNobody(RootRunTest& t, std::string& fd) {
  fd = t.directory("fd", t.nobody.uid, 0755);
  ASSERT_EQ(::symlink(t.h.path("root-only/VICTIM").c_str(), (fd + "/FD.LOG").c_str()), 0);
}

// A mailer directory of root's with a plain log.
void mailerOfRoot(RootRunTest& t, std::string& fd) {
  fd = t.directory("safe", 0, 0755);
  put(fd + "/FD.LOG", kLog);
}

const Planted kPlanted[] = {
    {"LogLinkInTheMailersDirectory",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>&) { mailerOfNobody(t, fd); },
     "fd, which belongs to nobody", kAsNobody},
    {"TheSameIncremental",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfNobody(t, fd);
       a.push_back("--incremental");
       a.push_back("--nodes");
     },
     "fd, which belongs to nobody", kAsNobody},
    {"ScreensIntoTheUsersDirectory",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfRoot(t, fd);
       t.directory("bbs", t.nobody.uid, 0755);
       a.push_back("/BBS=" + t.h.path("bbs"));
     },
     "bbs, which belongs to nobody", kAsNobody},
    {"JsonIntoADirectoryEveryoneWrites",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfRoot(t, fd);
       t.directory("open", 0, 0777);
       a.push_back("--json=" + t.h.path("open/OUT.JSON"));
     },
     "open (owner root, group root), which every user may write",
     "; run it with --user=NAME as the user who writes there\n"},
    {"ReportIntoADirectoryItsGroupWrites",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfRoot(t, fd);
       t.directory("group", 0, 0770);
       a.push_back("/OUT=" + t.h.path("group/REPORT.TXT"));
     },
     "group (owner root, group root), which its group may write",
     "; run it with --user=NAME as a user of group root\n"},
    {"LogThroughALinkToTheUsersDirectory",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfRoot(t, fd);
       const std::string theirs = t.directory("theirs", t.nobody.uid, 0755);
       put(theirs + "/FD.LOG", kLog);
       ASSERT_EQ(::symlink("../theirs/FD.LOG", (fd + "/LINKED.LOG").c_str()), 0);
       a.push_back("/LOG=LINKED.LOG");
     },
     "theirs, which belongs to nobody", kAsNobody},
    {"LinkOfTheUserInASharedStickyDirectory",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfRoot(t, fd);
       const std::string shared = t.directory("shared", 0, 01777);
       ASSERT_EQ(::symlink(t.h.path("root-only/VICTIM").c_str(), (shared + "/FD.LOG").c_str()), 0);
       ASSERT_EQ(::lchown((shared + "/FD.LOG").c_str(), t.nobody.uid, t.nobody.gid), 0);
       a.push_back("/LOG=" + shared + "/FD.LOG");
     },
     "shared/FD.LOG, which belongs to nobody in the shared directory", kAsNobody},
    {"RotatedLogOfTheUserInASharedStickyDirectory",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       mailerOfRoot(t, fd);
       const std::string shared = t.directory("shared", 0, 01777);
       put(shared + "/binkd", "- 31 Dec 10:00:00 [100] incoming from 192.0.2.7 (40512)\n");
       ASSERT_EQ(::symlink(t.h.path("root-only/VICTIM").c_str(), (shared + "/binkd.1").c_str()), 0);
       ASSERT_EQ(::lchown((shared + "/binkd.1").c_str(), t.nobody.uid, t.nobody.gid), 0);
       a.insert(a.end(), {"--binkd", "--rotated", "/LOG=" + shared + "/binkd", "/OUT=" + fd + "/R.LOG"});
     },
     "shared/binkd.1, which belongs to nobody in the shared directory", kAsNobody},
    {"ErrorReportInTheUsersDirectory",
     [](RootRunTest& t, std::string& fd, std::vector<std::string>& a) {
       fd = t.directory("fd", t.nobody.uid, 0755);
       const std::string safe = t.directory("safe", 0, 0755);
       put(safe + "/FD.LOG", kLog);
       a.push_back("/LOG=" + safe + "/FD.LOG");
       a.push_back("/OUT=" + safe + "/TALMOR.LOG");
     },
     "fd, which belongs to nobody", kAsNobody},
};

INSTANTIATE_TEST_SUITE_P(Attacks, PlantedTest, testing::ValuesIn(kPlanted),
                         [](const testing::TestParamInfo<Planted>& param) { return std::string(param.param.name); });

// The same attack with --user=nobody: the run goes on as nobody, who may
// not read root's file; what it writes it writes as nobody, and root's
// text is nowhere.
TEST_F(RootRunTest, WithUserTheRunIsTheUsersAndReadsNothingOfRoot) {
  std::string fd;
  mailerOfNobody(*this, fd);
  EXPECT_EQ(run(fd, {"/NP", "/NB", "--incremental", "--user=nobody"}), kStatusFailed);
  EXPECT_NE(err().find("Error Code: 70 occured"), std::string::npos) << err();
  struct stat info;
  ASSERT_EQ(::stat((fd + "/TALMOR.ERR").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody.uid);
  EXPECT_FALSE(std::filesystem::exists(fd + "/TALMOR.LOG"));
  expectSecretKept();
}

// A mailer directory of its own user: run as that user, the run writes
// what a run as root in a directory of root's writes, as that user.
TEST_F(RootRunTest, WithUserTheRunCompletesAsTheUser) {
  const std::string fd = directory("fd", nobody.uid, 0755);
  put(fd + "/FD.LOG", kLog);
  ASSERT_EQ(::chown((fd + "/FD.LOG").c_str(), nobody.uid, nobody.gid), 0);
  std::string safe;
  mailerOfRoot(*this, safe);
  ASSERT_EQ(run(safe, {"/NP", "/NB", "/BBS=" + safe}), kStatusCompleted) << err();
  ASSERT_EQ(run(fd, {"/np", "/nb", "/BBS=" + fd, "--USER=nobody"}), kStatusCompleted) << err();
  for (const char* name : {"TALMOR.LOG", "TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}) {
    SCOPED_TRACE(name);
    struct stat info;
    ASSERT_EQ(::stat((fd + "/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody.uid);
    EXPECT_EQ(info.st_gid, nobody.gid);
    std::string mine = slurp(fd + "/" + name);
    std::string roots = slurp(safe + "/" + name);
    if (std::string(name) == "TALMOR.LOG") {
      mine = withoutProducedLine(mine);
      roots = withoutProducedLine(roots);
    }
    EXPECT_EQ(mine, roots);
  }
  EXPECT_EQ(err(), "");
}

// --user= names the user the run is to be: refused (one line, status 2)
// when there is no such user, or when a user other than root names another.
TEST_F(RootRunTest, UserIsRefusedUnlessRootOrTheSameUser) {
  const std::string fd = directory("fd", nobody.uid, 0755);
  put(fd + "/FD.LOG", kLog);
  ASSERT_EQ(::chown((fd + "/FD.LOG").c_str(), nobody.uid, nobody.gid), 0);
  struct Case {
    int asUser;
    std::string user;
    int status;
    std::string line;
  };
  const int n = static_cast<int>(nobody.uid);
  const Case cases[] = {
      {-1, "no-such-user-of-talmor", kStatusRejected,
       "Talmor: --user=no-such-user-of-talmor: there is no such user\n"},
      {-1, "", kStatusRejected, "Talmor: --user=: there is no such user\n"},
      {n, "no-such-user-of-talmor", kStatusRejected,
       "Talmor: --user=no-such-user-of-talmor: there is no such user\n"},
      {n, "root", kStatusRejected, "Talmor: --user=root needs a run as root (this run is nobody's)\n"},
      {n, "nobody", kStatusCompleted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asUser) + " --user=" + c.user);
    std::filesystem::remove(fd + "/TALMOR.LOG");
    EXPECT_EQ(run(fd, {"/NP", "/NB", "--user=" + c.user}, c.asUser), c.status);
    EXPECT_EQ(err(), c.line);
    EXPECT_EQ(std::filesystem::exists(fd + "/TALMOR.LOG"), c.status == kStatusCompleted);
  }
}

// Second names of files: a name of the lock file that is another file,
// and a report that has another name, kept by an incremental run.
TEST_F(RootRunTest, ASecondNameOfTheLockFileLeavesThatFileAlone) {
  std::string fd;
  mailerOfRoot(*this, fd);
  put(fd + "/VICTIM", kVictim, 0600);
  ASSERT_EQ(::link((fd + "/VICTIM").c_str(), (fd + "/.TALMOR.LOG.lock").c_str()), 0);
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    std::vector<std::string> arguments{"/NP", "/NB"};
    if (incremental) arguments.push_back("--incremental");
    EXPECT_EQ(run(fd, arguments), kStatusCompleted) << err();
    struct stat info;
    ASSERT_EQ(::stat((fd + "/VICTIM").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(slurp(fd + "/VICTIM"), kVictim);
    if (!std::filesystem::exists(fd + "/.TALMOR.LOG.lock")) {
      ASSERT_EQ(::link((fd + "/VICTIM").c_str(), (fd + "/.TALMOR.LOG.lock").c_str()), 0);
    }
  }
}

TEST_F(RootRunTest, AReportOfTwoNamesIsReplacedNotAppendedTo) {
  std::string fd;
  mailerOfRoot(*this, fd);
  ASSERT_EQ(run(fd, {"/NP", "/NB", "--incremental"}), kStatusCompleted) << err();
  ASSERT_TRUE(std::filesystem::exists(fd + "/TALMOR.STA"));
  ASSERT_EQ(::link((fd + "/TALMOR.LOG").c_str(), (fd + "/BACKUP.LOG").c_str()), 0);
  const std::string old = slurp(fd + "/TALMOR.LOG");
  std::ofstream(fd + "/FD.LOG", std::ios::app | std::ios::binary)
      << "! 12:30:00  a line the log gained\r\n";
  ASSERT_EQ(run(fd, {"/NP", "/NB", "--incremental"}), kStatusCompleted) << err();
  EXPECT_EQ(slurp(fd + "/BACKUP.LOG"), old);
  const std::string refreshed = slurp(fd + "/TALMOR.LOG");
  EXPECT_NE(refreshed.find("a line the log gained"), std::string::npos);
  ASSERT_EQ(run(fd, {"/NP", "/NB"}), kStatusCompleted) << err();
  EXPECT_EQ(withoutProducedLine(refreshed), withoutProducedLine(slurp(fd + "/TALMOR.LOG")));
}

// A run as a user who may make no file in the report's directory writes
// the report in place, but never one with another name: failure 70.
TEST_F(RootRunTest, NoInPlaceWriteIntoAFileOfTwoNames) {
  const std::string fd = directory("fd", nobody.uid, 0755);
  put(fd + "/FD.LOG", kLog);
  const std::string out = directory("out", 0, 0755);
  put(out + "/TALMOR.LOG", "the report before\r\n");
  ASSERT_EQ(::chown((out + "/TALMOR.LOG").c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(::link((out + "/TALMOR.LOG").c_str(), (out + "/OTHER.TXT").c_str()), 0);
  EXPECT_EQ(run(fd, {"/NP", "/NB", "/OUT=" + out + "/TALMOR.LOG"}, static_cast<int>(nobody.uid)),
            kStatusFailed);
  EXPECT_NE(err().find("Error Code: 70 occured"), std::string::npos) << err();
  EXPECT_EQ(slurp(out + "/OTHER.TXT"), "the report before\r\n");
  // With one name it is written in place, as before.
  ASSERT_EQ(::unlink((out + "/OTHER.TXT").c_str()), 0);
  EXPECT_EQ(run(fd, {"/NP", "/NB", "/OUT=" + out + "/TALMOR.LOG"}, static_cast<int>(nobody.uid)),
            kStatusCompleted) << err();
  EXPECT_NE(slurp(out + "/TALMOR.LOG").find(" Produced on: "), std::string::npos);
}

// The state and TALMOR.ERR hold lines of the log: neither is more readable
// than the log.
TEST_F(RootRunTest, FilesWithLogTextAreNoMoreReadableThanTheLog) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const mode_t logMode : {0600, 0640, 0644}) {
    SCOPED_TRACE(logMode);
    const std::string fd = directory("fd" + std::to_string(logMode), 0, 0755);
    put(fd + "/FD.LOG", kLog, logMode);
    ASSERT_EQ(run(fd, {"/NP", "/NB", "--incremental"}), kStatusCompleted) << err();
    struct stat info;
    ASSERT_EQ(::stat((fd + "/TALMOR.STA").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & logMode & ~mask);
    // A failure after some lines (an overflow) writes TALMOR.ERR.
    std::ofstream(fd + "/FD.LOG", std::ios::app | std::ios::binary)
        << "+ 18:00:00  RING\r\n+ 18:00:04  CONNECT 2400\r\n+ 18:00:06  Some BBS, 2:123/456\r\n"
        << "+ 18:01:00  From 2:123/456, 0:54, " << std::string(40, '9') << "\r\n";
    ASSERT_EQ(run(fd, {"/NP", "/NB"}), kStatusFailed);
    ASSERT_EQ(::stat((fd + "/TALMOR.ERR").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & logMode & ~mask);
  }
}

// A child process that holds the lock on `path` until it is killed; its
// pid once it holds it, -1 if it could not.
pid_t holdLock(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int lock = ::open(path.c_str(), O_RDONLY | O_CREAT, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(1);
    [[maybe_unused]] const ssize_t told = ::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char got = 0;
  ::close(ready[1]);
  const bool holds = ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  if (!holds) {
    ::waitpid(holder, nullptr, 0);
    return -1;
  }
  return holder;
}

// Another run holds the report's lock (a user who opened the lock file and
// keeps it locked): the run waits at most --wait=SECONDS, then ends with
// one line and status 4, its outputs untouched.
TEST_F(RootRunTest, AHeldLockIsWaitedForABoundedTime) {
  std::string fd;
  mailerOfRoot(*this, fd);
  put(fd + "/TALMOR.LOG", "the report before\r\n");
  const pid_t holder = holdLock(fd + "/.TALMOR.LOG.lock");
  ASSERT_GT(holder, 0);
  struct Case {
    std::vector<std::string> arguments;
    int seconds;
  };
  const Case cases[] = {
      {{"--wait=0"}, 0},
      {{"--wait=2"}, 2},
      {{"--incremental", "--wait=0"}, 0},
      {{"--incremental", "--nodes", "--WAIT=1"}, 1},
  };
  const auto before = everyFile(fd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::vector<std::string> arguments{"/NP", "/NB"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(fd, arguments), kStatusLockBusy);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, c.seconds);
    const std::string waited =
        c.seconds == 0 ? "" : " after " + std::to_string(c.seconds) + (c.seconds == 1 ? " second" : " seconds");
    EXPECT_EQ(err(), "Talmor: another run still holds " + fd + "/.TALMOR.LOG.lock" + waited +
                         "; nothing was changed (--wait=SECONDS to wait longer)\n");
    EXPECT_EQ(everyFile(fd), before);
  }
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // Let go, the lock is had at once.
  EXPECT_EQ(run(fd, {"/NP", "/NB", "--wait=0"}), kStatusCompleted) << err();
  for (const char* bad : {"--wait=", "--wait=abc", "--wait=-1", "--wait=1000000000", "--wait=1.5"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(fd, {"/NP", "/NB", bad}), kStatusRejected);
    EXPECT_EQ(err(), "Talmor: " + std::string(bad) +
                         ": give the most seconds to wait for another run (0: try once)\n");
  }
}

// The same for the lock of the BBS screens: the complete report is not
// put in place either.
TEST_F(RootRunTest, AHeldScreenLockIsWaitedForABoundedTime) {
  std::string fd;
  mailerOfRoot(*this, fd);
  put(fd + "/TALMOR.LOG", "the report before\r\n");
  const std::string bbs = directory("bbs", 0, 0755);
  const pid_t holder = holdLock(bbs + "/.TALMOR.lock");
  ASSERT_GT(holder, 0);
  const auto before = everyFile(h.directory);
  EXPECT_EQ(run(fd, {"/NP", "/NB", "/BBS=" + bbs, "--wait=1"}), kStatusLockBusy);
  EXPECT_EQ(err(), "Talmor: another run still holds " + bbs + "/.TALMOR.lock after 1 second" +
                       "; nothing was changed (--wait=SECONDS to wait longer)\n");
  auto after = everyFile(h.directory);
  after.erase("stdout.txt");
  after.erase("stderr.txt");
  EXPECT_EQ(after, before);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

// A FIFO (or socket, or block device) at the name of an output would hold
// the run at its open or at its writes for as long as its reader likes:
// refused at once, the FIFO left as it is. A character device is written.
TEST_F(RootRunTest, OutputsAtFifosAndSocketsAreRefused) {
  struct Case {
    const char* name;
    std::string at;  // below the mailer directory
    std::vector<std::string> arguments;
    int status;
    std::string needle;
  };
  const std::string invalid = "Oh No! An Invalid file name has been supplied!";
  const Case cases[] = {
      {"report", "TALMOR.LOG", {}, kStatusFailed, invalid},
      {"node summary", "TALMOR.NOD", {"--nodes"}, kStatusFailed, invalid},
      {"json", "OUT.JSON", {"--json=OUT.JSON"}, kStatusFailed, invalid},
      {"screen", "BBS/TALMOR.ASC", {"/BBS=BBS"}, kStatusFailed, invalid},
      {"error report", "TALMOR.ERR", {"/OUT=FD.LOG"}, kStatusFailed,
       "/TALMOR.ERR: a FIFO is not written to\n"},
      {"link to a FIFO", "LINKED.LOG", {"/OUT=LINKED.LOG"}, kStatusFailed, invalid},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"fifo", "socket"}) {
      SCOPED_TRACE(std::string(c.name) + " " + kind);
      RunHarness here;
      ASSERT_EQ(::mkdir(here.path("BBS").c_str(), 0755), 0);
      here.writeFile("FD.LOG", kLog);
      std::string at = here.path(c.at);
      if (std::string(c.name) == "link to a FIFO") {
        ASSERT_EQ(::symlink(here.path("ELSEWHERE").c_str(), at.c_str()), 0);
        at = here.path("ELSEWHERE");
      }
      if (std::string(kind) == "fifo") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
      } else {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(at.size(), sizeof address.sun_path);
        std::copy(at.begin(), at.end(), address.sun_path);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
      }
      std::vector<std::string> arguments{"/NP", "/NB"};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      BatchProcess process(here.directory, {arguments, here.directory});
      EXPECT_EQ(process.wait(20000), c.status);
      std::string needle = c.needle;
      if (std::string(kind) == "socket" && c.status == kStatusFailed && needle != invalid) {
        needle = "/TALMOR.ERR: a socket is not written to\n";
      }
      EXPECT_NE(here.readFile("stderr.txt").find(needle), std::string::npos)
          << here.readFile("stderr.txt");
      struct stat info;
      ASSERT_EQ(::lstat(at.c_str(), &info), 0);
      EXPECT_TRUE(std::string(kind) == "fifo" ? S_ISFIFO(info.st_mode) : S_ISSOCK(info.st_mode));
      EXPECT_EQ(here.readFile("FD.LOG"), kLog);
    }
  }
  // /dev/null, a character device, is written as any file (and does not
  // wait at its open).
  RunHarness here;
  here.writeFile("FD.LOG", kLog);
  BatchProcess process(here.directory, {{"/NP", "/NB", "/OUT=/dev/null"}, here.directory});
  EXPECT_EQ(process.wait(20000), kStatusCompleted);
  EXPECT_EQ(here.readFile("stderr.txt"), "");
}

// A stop signal while the failure report is being written to standard
// error that takes nothing (TALMOR.ERR is a link to it, standard error a
// full pipe): the run ends as failed, not through an abort, and lets its
// lock go.
TEST_F(RootRunTest, StopSignalWhileTheFailureReportWaits) {
  h.writeFile("FD.LOG", kDay + "+ 18:00:00  RING\r\n+ 18:00:04  CONNECT 2400\r\n"
                               "+ 18:00:06  Some BBS, 2:123/456\r\n"
                               "+ 18:01:00  From 2:123/456, 0:54, " + std::string(40, '9') + "\r\n");
  h.writeFile("TALMOR.LOG", "the report before\r\n");
  ASSERT_EQ(::symlink("/dev/stderr", h.path("TALMOR.ERR").c_str()), 0);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
  ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, 'x');
  while (::write(pipe[1], fill.data(), fill.size()) > 0) {
  }
  ::fcntl(pipe[1], F_SETFL, 0);
  const std::string err = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(pipe[1]);
  BatchProcess process(h.directory, {{"/NP", "/NB"}, h.directory, "stdout.txt", err});
  bool waiting = false;
  for (int look = 0; look < 20000 && !waiting && process.running(); ++look) {
    std::ifstream in("/proc/" + std::to_string(process.pid()) + "/wchan");
    std::string sleepingIn;
    in >> sleepingIn;
    waiting = sleepingIn.find("pipe_write") != std::string::npos;
    if (!waiting) ::usleep(1000);
  }
  ASSERT_TRUE(waiting);
  process.signal(SIGTERM);
  EXPECT_EQ(process.wait(20000), kStatusFailed);
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_FALSE(h.fileExists(".TALMOR.LOG.lock"));
  EXPECT_EQ(h.readFile("TALMOR.LOG"), "the report before\r\n");
}

}  // namespace
}  // namespace talmor
