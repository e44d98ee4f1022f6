// Every output of a run is replaced whole or not at all: two runs on one
// report, a run that fails or is killed, and symbolic links at the names
// of the outputs. Each case runs the binary and looks at the files after.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/binary_run.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

const std::string kDay = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
// A call whose cost does not fit single precision: failure code 6.
const std::string kOverflowCall = crlf(
    {"+ 18:00:00  RING", "+ 18:00:04  CONNECT 2400", "+ 18:00:06  Some BBS, 2:123/456",
     "+ 18:01:00  From 2:123/456, 0:54, " + std::string(40, '9')});

std::string sampleLog() {
  std::ifstream in(std::string(TALMOR_SOURCE_DIR) + "/samples/fd/FD.LOG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// The report without the time of day of its fourth line, which differs
// from run to run.
std::string masked(std::string report) {
  const std::size_t at = report.find(" at ");
  if (at != std::string::npos && at < 400) report.replace(at + 4, 8, "HH:MM:SS");
  return report;
}

// Every name under the directory but the standard output files.
std::set<std::string> listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (name.find("stdout.txt") == std::string::npos &&
        name.find("stderr.txt") == std::string::npos) {
      names.insert(name);
    }
  }
  return names;
}

BinaryRun batchRun(const std::string& directory, std::vector<std::string> arguments) {
  BinaryRun run;
  run.directory = run.fd = directory;
  run.arguments = {"/NP", "/NB"};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return run;
}

TEST(Replacement, TwoRunsOnOneReportEachLeaveAWholeReport) {
  RunHarness h;
  const std::string sample = sampleLog();
  h.writeFile("A.LOG", repeated(sample, 20));
  h.writeFile("B.LOG", kDay + repeated(sample, 12));
  // Each run alone, for what its report is.
  std::string alone[2];
  for (int i = 0; i < 2; ++i) {
    const std::string log = i == 0 ? "/LOG=A.LOG" : "/LOG=B.LOG";
    ASSERT_EQ(runBinary(batchRun(h.directory, {log, "/OUT=R.LOG"})), kStatusCompleted);
    alone[i] = masked(h.readFile("R.LOG"));
  }
  ASSERT_NE(alone[0], alone[1]);
  std::mt19937 random(16);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    BinaryRun a = batchRun(h.directory, {"/LOG=A.LOG", "/OUT=R.LOG"});
    BinaryRun b = batchRun(h.directory, {"/LOG=B.LOG", "/OUT=R.LOG"});
    a.outputStem = "a-";
    b.outputStem = "b-";
    const pid_t first = startBinary(round % 2 == 0 ? a : b);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 50000)(random));
    const pid_t second = startBinary(round % 2 == 0 ? b : a);
    EXPECT_EQ(waitBinary(first), kStatusCompleted);
    EXPECT_EQ(waitBinary(second), kStatusCompleted);
    const std::string report = masked(h.readFile("R.LOG"));
    EXPECT_TRUE(report == alone[0] || report == alone[1]) << report.size();
    // Neither run leaves a lock or a temporary file behind.
    EXPECT_EQ(listing(h.directory), (std::set<std::string>{"A.LOG", "B.LOG", "R.LOG"}));
  }
}

// The outputs of an earlier run: the report, the error report and the
// three screens, each with a text of its own.
struct Earlier {
  std::string directory;
  std::vector<std::string> names{"TALMOR.LOG", "TALMOR.ERR", "BBS/TALMOR.ANS",
                                 "BBS/TALMOR.ASC", "BBS/TALMOR.ASL"};
  explicit Earlier(std::string at) : directory(std::move(at)) {
    std::filesystem::create_directories(directory + "/BBS");
    for (const std::string& name : names) writeAll(directory + "/" + name, "earlier " + name);
  }
  // Names whose content is no longer the earlier one.
  std::vector<std::string> changed() const {
    std::vector<std::string> result;
    for (const std::string& name : names) {
      if (readAll(directory + "/" + name) != "earlier " + name) result.push_back(name);
    }
    return result;
  }
};

struct FailureKind {
  const char* name;
  std::string log;
  rlim_t fileSizeLimit;
  int code;
};

void PrintTo(const FailureKind& c, std::ostream* out) { *out << c.name; }

// A failure while the log is read leaves the report and the screens of the
// run before whole; only the error report is new.
class FailedRunTest : public testing::TestWithParam<FailureKind> {};

TEST_P(FailedRunTest, LeavesTheEarlierOutputs) {
  const FailureKind& c = GetParam();
  RunHarness h;
  const Earlier earlier(h.directory);
  h.writeFile("FD.LOG", c.log);
  BinaryRun run = batchRun(h.directory, {"/BBS=BBS"});
  run.fileSizeLimit = c.fileSizeLimit;
  EXPECT_EQ(runBinary(run), kStatusFailed);
  EXPECT_EQ(earlier.changed(), std::vector<std::string>{"TALMOR.ERR"});
  EXPECT_NE(h.readFile("TALMOR.ERR").find("Error Code: " + std::to_string(c.code) + " occured"),
            std::string::npos);
  const std::string err = h.readFile("stderr.txt");
  const std::string kept = "Talmor: the previous report " + h.path("TALMOR.LOG") + " was kept\n";
  ASSERT_GE(err.size(), kept.size());
  EXPECT_EQ(err.substr(err.size() - kept.size()), kept);
  EXPECT_EQ(listing(h.directory),
            (std::set<std::string>{"BBS", "BBS/TALMOR.ANS", "BBS/TALMOR.ASC", "BBS/TALMOR.ASL",
                                   "FD.LOG", "TALMOR.ERR", "TALMOR.LOG"}));
}

const FailureKind kFailures[] = {
    {"FileSizeLimit", sampleLog(), 16384, kCodeDiskFull},
    {"OverflowInTheMiddleOfTheLog", sampleLog() + kDay + kOverflowCall + sampleLog(),
     RLIM_INFINITY, kCodeOverflow},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FailedRunTest, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureKind>& param) {
                           return std::string(param.param.name);
                         });

// A file system that fills up while the report is written: a small tmpfs
// where this process may mount one.
TEST(Replacement, AFullFileSystemLeavesTheEarlierOutputs) {
  RunHarness h;
  const std::string mount = h.path("small");
  ASSERT_EQ(::mkdir(mount.c_str(), 0755), 0);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=128k") != 0) {
    const int error = errno;
    // A report on a device that is always full instead: the screens of
    // the run before stay.
    const Earlier earlier(h.directory);
    h.writeFile("FD.LOG", sampleLog());
    EXPECT_EQ(runBinary(batchRun(h.directory, {"/OUT=/dev/full", "/BBS=BBS"})), kStatusFailed);
    EXPECT_NE(h.readFile("stderr.txt").find("Error Code: 61 occured"), std::string::npos);
    EXPECT_EQ(earlier.changed(), std::vector<std::string>{"TALMOR.ERR"});
    GTEST_SKIP() << "no small file system to fill: mounting a tmpfs failed ("
                 << std::strerror(error) << "); checked with /dev/full";
  }
  {
    const Earlier earlier(mount);
    h.writeFile("FD.LOG", repeated(sampleLog(), 4));  // a report far over 128k
    BinaryRun run = batchRun(mount, {"/LOG=" + h.path("FD.LOG"), "/BBS=BBS"});
    run.outputStem = h.directory + "/";
    EXPECT_EQ(runBinary(run), kStatusFailed);
    const std::string err = h.readFile("stderr.txt");
    EXPECT_NE(err.find("Error Code: 61 occured"), std::string::npos) << err;
    EXPECT_NE(err.find("Talmor: the previous report " + mount + "/TALMOR.LOG was kept\n"),
              std::string::npos)
        << err;
    // The error report may fit or not; the others are the earlier ones.
    std::vector<std::string> changed = earlier.changed();
    std::erase(changed, "TALMOR.ERR");
    EXPECT_EQ(changed, std::vector<std::string>{});
    std::set<std::string> left = listing(mount);
    EXPECT_EQ(left, (std::set<std::string>{"BBS", "BBS/TALMOR.ANS", "BBS/TALMOR.ASC",
                                           "BBS/TALMOR.ASL", "TALMOR.ERR", "TALMOR.LOG"}));
  }
  ::umount(mount.c_str());
}

// Killed at any moment, a run leaves each output either as it was or as
// the whole new one; the next run is not held up by what it left.
TEST(Replacement, KilledAtRandomMomentsEachOutputIsOldOrWhole) {
  RunHarness h;
  h.writeFile("FD.LOG", repeated(sampleLog(), 10));
  ::mkdir(h.path("BBS").c_str(), 0755);
  // The new outputs, from a run of its own.
  ASSERT_EQ(runBinary(batchRun(h.directory, {"/BBS=BBS"})), kStatusCompleted);
  const std::vector<std::string> names{"TALMOR.LOG", "BBS/TALMOR.ANS", "BBS/TALMOR.ASC",
                                       "BBS/TALMOR.ASL"};
  std::vector<std::string> whole;
  for (const std::string& name : names) whole.push_back(masked(h.readFile(name)));
  std::mt19937 random(7);
  int killed = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& name : names) h.writeFile(name, "earlier " + name);
    const pid_t pid = startBinary(batchRun(h.directory, {"/BBS=BBS"}));
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 120000)(random));
    ::kill(pid, SIGKILL);
    if (waitBinary(pid) == -SIGKILL) ++killed;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string now = masked(h.readFile(names[i]));
      EXPECT_TRUE(now == "earlier " + names[i] || now == whole[i]) << names[i];
    }
  }
  EXPECT_GT(killed, 0);
  // What the killed runs left does not stand in the way of the next.
  ASSERT_EQ(runBinary(batchRun(h.directory, {"/BBS=BBS"})), kStatusCompleted);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(masked(h.readFile(names[i])), whole[i]) << names[i];
  }
  EXPECT_EQ(listing(h.directory), (std::set<std::string>{"BBS", "BBS/TALMOR.ANS",
                                                         "BBS/TALMOR.ASC", "BBS/TALMOR.ASL",
                                                         "FD.LOG", "TALMOR.LOG"}));
}

struct Linked {
  const char* name;
  std::string link;       // the output's name, made a symbolic link
  std::string arguments;  // besides /NP /NB
  std::string log;
  int status;
};

void PrintTo(const Linked& c, std::ostream* out) { *out << c.name; }

// A symbolic link at an output's name is replaced by the output; the file
// it points to is never written, a dangling link's target never made.
class LinkedOutputTest : public testing::TestWithParam<Linked> {};

TEST_P(LinkedOutputTest, TheLinkIsReplacedNotFollowed) {
  const Linked& c = GetParam();
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    RunHarness h;
    ::mkdir(h.path("BBS").c_str(), 0755);
    ::mkdir(h.path("other").c_str(), 0755);
    h.writeFile("FD.LOG", c.log);
    const std::string victim = h.path("other/victim.txt");
    const std::string target = dangling ? h.path("other/none.txt") : victim;
    h.writeFile("other/victim.txt", "not to be written\n");
    ASSERT_EQ(::symlink(target.c_str(), h.path(c.link).c_str()), 0);
    BinaryRun run = batchRun(h.directory, {});
    if (!c.arguments.empty()) run.arguments.push_back(c.arguments);
    run.arguments.push_back("/BBS=BBS");
    EXPECT_EQ(runBinary(run), c.status) << h.readFile("stderr.txt");
    EXPECT_EQ(h.readFile("other/victim.txt"), "not to be written\n");
    EXPECT_FALSE(std::filesystem::exists(h.path("other/none.txt")));
    struct stat info;
    ASSERT_EQ(::lstat(h.path(c.link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_GT(info.st_size, 0);
  }
}

const std::string kCompletedLog = kDay + "! 12:00:00  an error line\r\n";
const std::string kOverflowLog = kDay + kOverflowCall;

const Linked kLinks[] = {
    {"Report", "TALMOR.LOG", "", kCompletedLog, kStatusCompleted},
    {"ReportNamedByOut", "Mine.txt", "/OUT=mine.txt", kCompletedLog, kStatusCompleted},
    {"AnsiScreen", "BBS/TALMOR.ANS", "", kCompletedLog, kStatusCompleted},
    {"BoxedScreen", "BBS/TALMOR.ASC", "", kCompletedLog, kStatusCompleted},
    {"PlainScreen", "BBS/TALMOR.ASL", "", kCompletedLog, kStatusCompleted},
    {"ErrorReport", "TALMOR.ERR", "", kOverflowLog, kStatusFailed},
};

INSTANTIATE_TEST_SUITE_P(Outputs, LinkedOutputTest, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<Linked>& param) {
                           return std::string(param.param.name);
                         });

// A link to one of the run's own descriptors (as /dev/stdout is) is the
// user sending the report there: it is written through and stays a link.
TEST(Replacement, ALinkToStandardOutputIsWrittenThrough) {
  for (const std::string target : {"/proc/self/fd/1", "/dev/fd/1"}) {
    SCOPED_TRACE(target);
    RunHarness h;
    h.writeFile("FD.LOG", kCompletedLog);
    ASSERT_EQ(::symlink(target.c_str(), h.path("OUT.LNK").c_str()), 0);
    ASSERT_EQ(runBinary(batchRun(h.directory, {"/OUT=OUT.LNK"})), kStatusCompleted);
    EXPECT_NE(h.readFile("stdout.txt").find("ERROR: an error line"), std::string::npos);
    struct stat info;
    ASSERT_EQ(::lstat(h.path("OUT.LNK").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
}

// The same names typed as the report itself: standard output is written,
// whether it is a file (as here) or a pipe.
TEST(Replacement, AnOwnDescriptorNamedAsTheReportIsWrittenThrough) {
  for (const std::string out : {"/OUT=/dev/stdout", "/OUT=/dev/fd/1", "/OUT=/proc/self/fd/1"}) {
    SCOPED_TRACE(out);
    RunHarness h;
    h.writeFile("FD.LOG", kCompletedLog);
    EXPECT_EQ(runBinary(batchRun(h.directory, {out})), kStatusCompleted)
        << h.readFile("stderr.txt");
    EXPECT_NE(h.readFile("stdout.txt").find("ERROR: an error line"), std::string::npos);
  }
}

TEST(Replacement, TheLogMayBeALinkButNoOutputMayReplaceIt) {
  RunHarness h;
  ::mkdir(h.path("logs").c_str(), 0755);
  h.writeFile("logs/fd.log", kCompletedLog);
  ASSERT_EQ(::symlink(h.path("logs/fd.log").c_str(), h.path("FD.LOG").c_str()), 0);
  ASSERT_EQ(runBinary(batchRun(h.directory, {})), kStatusCompleted);
  EXPECT_NE(h.readFile("TALMOR.LOG").find("ERROR: an error line"), std::string::npos);
  // A report named as the log, or as a link to it, is refused (55): the
  // log and its link stay.
  for (const std::string out : {"/OUT=FD.LOG", "/OUT=logs/fd.log"}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(runBinary(batchRun(h.directory, {out})), kStatusFailed);
    EXPECT_NE(h.readFile("stderr.txt").find("Error Code: 55 occured"), std::string::npos);
    EXPECT_EQ(h.readFile("logs/fd.log"), kCompletedLog);
    struct stat info;
    ASSERT_EQ(::lstat(h.path("FD.LOG").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
}

// A log with the name of the report's lock file is read, never taken for
// the lock file (which the run removes when it lets the lock go).
TEST(Replacement, ALogNamedAsTheLockFileStays) {
  RunHarness h;
  h.writeFile(".TALMOR.LOG.lock", kCompletedLog);
  ASSERT_EQ(runBinary(batchRun(h.directory, {"/LOG=.TALMOR.LOG.lock"})), kStatusCompleted);
  EXPECT_NE(h.readFile("TALMOR.LOG").find("ERROR: an error line"), std::string::npos);
  EXPECT_EQ(h.readFile(".TALMOR.LOG.lock"), kCompletedLog);
}

struct LockedDirectory {
  const char* name;
  std::string argument;            // the outputs, in the directory LOCKED
  std::vector<std::string> files;  // their names there
  bool link;                       // symbolic links at the names instead of files
  int status;
};

void PrintTo(const LockedDirectory& c, std::ostream* out) { *out << c.name; }

// A directory in which the run may not make a file, holding files that it
// may write (a screen directory of another user, its files writable for
// the mailer): the files are written in place as they are, never a link.
class LockedDirectoryTest : public testing::TestWithParam<LockedDirectory> {};

TEST_P(LockedDirectoryTest, AFileThatMayBeWrittenIsWrittenInPlace) {
  const LockedDirectory& c = GetParam();
  RunHarness h;
  h.writeFile("FD.LOG", kCompletedLog);
  // What the outputs hold after a run in a directory of their own.
  // Root's, and writable by no one else: a run as root goes through no
  // directory that others may write.
  ::mkdir(h.path("OPEN").c_str(), 0755);
  std::string open = c.argument;
  open.replace(open.find("LOCKED"), 6, "OPEN");
  ASSERT_EQ(runBinary(batchRun(h.directory, {open})), kStatusCompleted);
  std::vector<std::string> whole;
  for (const std::string& file : c.files) whole.push_back(masked(h.readFile("OPEN/" + file)));

  ::mkdir(h.path("LOCKED").c_str(), 0755);
  ::mkdir(h.path("other").c_str(), 0755);
  h.writeFile("other/victim.txt", "not to be written\n");
  for (const std::string& file : c.files) {
    const std::string at = h.path("LOCKED/" + file);
    if (c.link) {
      ASSERT_EQ(::symlink(h.path("other/victim.txt").c_str(), at.c_str()), 0);
    } else {
      h.writeFile("LOCKED/" + file, "earlier\n");
      ::chmod(at.c_str(), 0666);
    }
  }
  // Root may make files anywhere: the run is another user's.
  ::chmod(h.directory.c_str(), 0777);
  ::chmod(h.path("FD.LOG").c_str(), 0644);
  if (::geteuid() != 0) ::chmod(h.path("LOCKED").c_str(), 0555);
  BinaryRun run = batchRun(h.directory, {c.argument});
  run.userId = 65534;
  run.outputStem = h.path("OPEN") + "/";
  const int status = runBinary(run);
  ::chmod(h.path("LOCKED").c_str(), 0755);
  EXPECT_EQ(status, c.status) << h.readFile("OPEN/stderr.txt");
  EXPECT_EQ(h.readFile("other/victim.txt"), "not to be written\n");
  if (c.link) return;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    EXPECT_EQ(masked(h.readFile("LOCKED/" + c.files[i])), whole[i]) << c.files[i];
  }
  std::set<std::string> names(c.files.begin(), c.files.end());
  EXPECT_EQ(listing(h.path("LOCKED")), names);
}

const LockedDirectory kLockedDirectories[] = {
    {"Report", "/OUT=LOCKED/R.LOG", {"R.LOG"}, false, kStatusCompleted},
    {"Screens", "/BBS=LOCKED/", {"TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}, false,
     kStatusCompleted},
    {"LinkAtTheName", "/OUT=LOCKED/R.LOG", {"R.LOG"}, true, kStatusFailed},
};

INSTANTIATE_TEST_SUITE_P(Outputs, LockedDirectoryTest, testing::ValuesIn(kLockedDirectories),
                         [](const testing::TestParamInfo<LockedDirectory>& param) {
                           return std::string(param.param.name);
                         });

// The failure codes of an output that cannot be made are those of its
// final name.
TEST(Replacement, FailureCodesOfTheFinalName) {
  struct Case {
    const char* argument;
    int code;
    const char* heading;
  };
  const Case cases[] = {
      {"/OUT=FD.LOG", kCodeFileAlreadyOpen, "Oh No! An Unexpected Error has occured!!"},
      {"/OUT=NODIR\\R.LOG", kCodePathNotFound, "Oh No! The File or path was not found!"},
      {"/OUT=SUBDIR", kCodePathFileAccess, "Oh No! An Invalid file name has been supplied!"},
      {"/OUT=/sys/R.LOG", kCodePermissionDenied, "Oh No! An Unexpected Error has occured!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    RunHarness h;
    h.writeFile("FD.LOG", kCompletedLog);
    ::mkdir(h.path("subdir").c_str(), 0755);
    EXPECT_EQ(runBinary(batchRun(h.directory, {c.argument})), kStatusFailed);
    const std::string err = h.readFile("stderr.txt");
    EXPECT_EQ(err.substr(0, std::strlen(c.heading)), c.heading);
    if (c.code == kCodeFileAlreadyOpen || c.code == kCodePermissionDenied) {
      EXPECT_NE(h.readFile("TALMOR.ERR").find("Error Code: " + std::to_string(c.code)),
                std::string::npos);
    }
    EXPECT_EQ(h.readFile("FD.LOG"), kCompletedLog);
    EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
  }
}

}  // namespace
}  // namespace talmor
