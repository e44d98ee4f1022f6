// Faults around an incremental run of the binary: a stop signal or SIGKILL
// at any moment, a report that cannot be written, a disk too full for the
// state. Afterwards there is no state file or one that fits, and the next
// incremental run gives the outputs of a full run.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/state_file.h"
#include "platform/output_lock.h"
#include "support/batch_process.h"
#include "support/json_schema.h"
#include "support/mailer_directory.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

// Runs the binary in batch mode with FD=d, in d, to its end; its output
// goes to d/stdout.txt and d/stderr.txt. The exit status, or -signal.
int run(const MailerDirectory& d, std::vector<std::string> arguments) {
  return BatchProcess(d.path, {std::move(arguments), d.path}).wait();
}

std::vector<std::string> arguments(const MailerDirectory& d, bool incremental,
                                   std::vector<std::string> more = {}) {
  std::vector<std::string> list;
  if (incremental) list.push_back("--incremental");
  for (const char* flag : {"/NP", "/NB"}) list.push_back(flag);
  list.push_back("/BBS=" + d.path + "/bbs/");
  for (std::string& m : more) list.push_back(std::move(m));
  return list;
}

// The outputs that must be those of a full run: the report without its
// fourth line, and the screens.
std::string outputs(const MailerDirectory& d, const std::string& report = "TALMOR.LOG") {
  std::string text = readWholeFile(d.file(report));
  std::size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = text.find("\r\n", at) + 2;
  const std::size_t end = text.find("\r\n", at);
  if (end != std::string::npos) text.erase(at, end - at);
  for (const char* name : {"TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"}) {
    text += "|" + readWholeFile(d.file(std::string("bbs/") + name));
  }
  return text;
}

// Whether the state beside the report is absent or one that fits the log
// and the report as they are.
bool noStateOrAFittingOne(const std::string& state, const std::string& log,
                          const std::string& report) {
  if (!std::filesystem::exists(state)) return true;
  const std::string bytes = readWholeFile(state);
  StateCheck check;
  std::string_view reading;
  if (!StateFile::decode(bytes, "2.11", check, reading)) return false;
  const int logFd = ::open(log.c_str(), O_RDONLY);
  const int reportFd = ::open(report.c_str(), O_RDONLY);
  const bool fits = logFd >= 0 && reportFd >= 0 && StateFile::logFits(logFd, check) &&
                    StateFile::reportFits(reportFd, check);
  if (logFd >= 0) ::close(logFd);
  if (reportFd >= 0) ::close(reportFd);
  return fits;
}

std::string bigLog() {
  const std::string piece =
      readWholeFile(std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/incremental/generated.log");
  std::string log;
  for (int i = 0; i < 20; ++i) log += piece;
  return log;
}

// Every file of the directory (its subdirectories too) with its bytes,
// but for the standard output and error that the test's process gets.
std::map<std::string, std::string> filesIn(const MailerDirectory& d) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(d.path)) {
    const std::string name = entry.path().lexically_relative(d.path).string();
    if (name == "stdout.txt" || name == "stderr.txt") continue;
    files[name] = entry.is_regular_file() ? readWholeFile(entry.path().string()) : "(not a file)";
  }
  return files;
}

// The report's fourth line (the run's date and time and its log) taken
// out: what two runs over the same log have alike.
std::string withoutProducedLine(std::string report) {
  std::size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = report.find("\r\n", at) + 2;
  const std::size_t end = report.find("\r\n", at);
  if (end != std::string::npos && report.compare(at, 14, " Produced on: ") == 0) {
    report.erase(at, end - at);
  }
  return report;
}

// A stop signal at any moment ends the run as a stop (status 3), or,
// when it comes before the program has put its handlers in place, as the
// plain death by the signal; that is before the run has touched any file,
// so the directory is then exactly as it was. A run that completed before
// the signal came ends with 0. SIGKILL leaves no state or a fitting one.
// Either way the next incremental run gives the outputs of a full run.
// The first trials send SIGTERM within the first milliseconds, where the
// start of the process is.
TEST(IncrementalFaults, StopSignalOrKillAtAnyMoment) {
  const std::string log = bigLog();
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), log);
  ASSERT_EQ(run(full, arguments(full, false)), 0);
  const std::string expected = outputs(full);
  const std::string completeReport = withoutProducedLine(readWholeFile(full.file("TALMOR.LOG")));

  std::mt19937 random(16);
  constexpr int kEarlyTrials = 6;
  for (int trial = 0; trial < kEarlyTrials + 12; ++trial) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), log.substr(0, 150000 + random() % 100000));
    ASSERT_EQ(run(d, arguments(d, true)), 0);
    const std::string oldReport = readWholeFile(d.file("TALMOR.LOG"));
    writeWholeFile(d.file("FD.LOG"), log);
    const std::map<std::string, std::string> before = filesIn(d);
    const bool early = trial < kEarlyTrials;
    const auto delay = std::chrono::microseconds(early ? trial * 600 : random() % 400000);
    const int signal = early || trial % 2 == 0 ? SIGTERM : SIGKILL;
    BatchProcess process(d.path, {arguments(d, true), d.path});
    std::this_thread::sleep_for(delay);
    process.signal(signal);
    const int status = process.wait();
    EXPECT_TRUE(status == 0 || status == 3 || status == -signal) << trial << ": " << status;
    if (status == -SIGTERM) {
      EXPECT_EQ(filesIn(d), before) << trial;
    }
    // Stopped before its report was complete, the run put the report back
    // as it found it.
    if (status == 3) {
      const std::string report = readWholeFile(d.file("TALMOR.LOG"));
      EXPECT_TRUE(report == oldReport || withoutProducedLine(report) == completeReport) << trial;
    }
    EXPECT_TRUE(noStateOrAFittingOne(d.file("TALMOR.STA"), d.file("FD.LOG"), d.file("TALMOR.LOG")))
        << trial;
    EXPECT_FALSE(std::filesystem::exists(d.file("TALMOR.STA~"))) << trial;
    ASSERT_EQ(run(d, arguments(d, true)), 0) << trial;
    EXPECT_EQ(outputs(d), expected) << trial;
  }
}

// SIGKILL at a random moment of an incremental run that goes on from a
// state and changes the report in place: once the next run on the report
// has started, the report is the one from before the killed run, byte for
// byte, or the one the killed run completed. The next run is an
// incremental one that fails (its log missing), which keeps the report it
// found, or a full run killed in its turn at a random moment (which, until
// it has taken the report's lock, has looked at nothing: the record of the
// change is still there then).
TEST(IncrementalFaults, AReportChangedInPlaceIsWholeOnceTheNextRunHasStarted) {
  const std::string log = bigLog();
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), log);
  ASSERT_EQ(run(full, arguments(full, false)), 0);
  const std::string complete = withoutProducedLine(readWholeFile(full.file("TALMOR.LOG")));
  std::mt19937 random(19);
  // The kills fall within the time a refresh of the grown log takes here
  // and now, so that a loaded machine spreads them over the same moments of
  // the run as an idle one.
  std::chrono::microseconds refresh{0};
  {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), log.substr(0, log.find('\n', 300000) + 1));
    ASSERT_EQ(run(d, arguments(d, true)), 0);
    writeWholeFile(d.file("FD.LOG"), log);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(d, arguments(d, true)), 0);
    refresh = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
  }
  const auto killWithin = static_cast<unsigned>(std::max<std::int64_t>(refresh.count(), 1000));
  int changedInPlace = 0;
  for (int trial = 0; trial < 16; ++trial) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), log.substr(0, log.find('\n', 300000 + random() % 200000) + 1));
    ASSERT_EQ(run(d, arguments(d, true)), 0);
    const std::string old = readWholeFile(d.file("TALMOR.LOG"));
    writeWholeFile(d.file("FD.LOG"), log);
    {
      BatchProcess process(d.path, {arguments(d, true), d.path});
      std::this_thread::sleep_for(std::chrono::microseconds(random() % killWithin));
      process.signal(SIGKILL);
      process.wait();
    }
    const std::string left = readWholeFile(d.file("TALMOR.LOG"));
    if (left != old && withoutProducedLine(left) != complete) ++changedInPlace;
    const bool fullRunNext = trial % 2 == 1;
    if (fullRunNext) {
      BatchProcess process(d.path, {arguments(d, false), d.path});
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
      process.signal(SIGKILL);
      process.wait();
      if (std::filesystem::exists(d.file("TALMOR.STJ"))) continue;  // had not started
    } else {
      EXPECT_EQ(run(d, arguments(d, true, {"/LOG=" + d.file("MISSING.LOG")})), 1) << trial;
      EXPECT_FALSE(std::filesystem::exists(d.file("TALMOR.STJ"))) << trial;
    }
    const std::string report = readWholeFile(d.file("TALMOR.LOG"));
    EXPECT_TRUE(report == old || withoutProducedLine(report) == complete)
        << trial << ": " << report.size() << " bytes, the old report " << old.size();
  }
  // Some of the kills came while the report was being changed.
  EXPECT_GT(changedInPlace, 0);
}

TEST(IncrementalFaults, AReportThatCannotBeWrittenLeavesNoState) {
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), bigLog().substr(0, 50000));
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), bigLog().substr(0, 50000));
  const int expected = run(full, arguments(full, false, {"/OUT=/dev/full"}));
  EXPECT_EQ(expected, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run(d, arguments(d, true, {"/OUT=/dev/full"})), expected);
    for (const char* name : {"/dev/full.sta", "/dev/FULL.STA", "/dev/full.STA"}) {
      EXPECT_FALSE(std::filesystem::exists(name));
    }
  }
  // A report that is a device gets no state, also when the run completes.
  EXPECT_EQ(run(d, arguments(d, true, {"/OUT=/dev/null"})), 0);
  EXPECT_FALSE(std::filesystem::exists("/dev/null.sta"));
}

// A small file system for the report and the state, filled so that less
// and less room is left: whatever the room, the run leaves no state or a
// fitting one, and a run after it with room gives the full run's outputs.
// At some room the report fits and the state does not: the run completes
// and says that the state could not be written.
TEST(IncrementalFaults, ADiskTooFullForTheState) {
  MailerDirectory d;
  const std::string disk = d.file("disk");
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string log = bigLog().substr(0, 300000);
  const std::size_t first = log.find('\n', 200000) + 1;
  const std::string report = disk + "/TALMOR.LOG";
  const std::string state = disk + "/TALMOR.STA";
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), log);
  ASSERT_EQ(run(full, arguments(full, false)), 0);
  const std::string expected = outputs(full);

  writeWholeFile(d.file("FD.LOG"), log.substr(0, first));
  ASSERT_EQ(run(d, arguments(d, true, {"/OUT=" + report})), 0);
  const std::string oldReport = readWholeFile(report);
  const std::string oldState = readWholeFile(state);
  ASSERT_FALSE(oldState.empty());
  writeWholeFile(d.file("FD.LOG"), log);
  bool stateFailed = false;
  for (std::size_t room = 4096 * 40; room > 0 && !stateFailed; room -= 4096) {
    std::filesystem::remove(disk + "/filler");
    writeWholeFile(report, oldReport);
    writeWholeFile(state, oldState);
    // The filler takes all but `room` bytes.
    const std::uintmax_t free = std::filesystem::space(disk).available;
    if (free > room) writeWholeFile(disk + "/filler", std::string(free - room, 'f'));
    const int status = run(d, arguments(d, true, {"/OUT=" + report}));
    EXPECT_TRUE(status == 0 || status == 1) << room << ": " << status;
    // A run that failed put the report back as it found it.
    if (status == 1) {
      EXPECT_TRUE(readWholeFile(report) == oldReport) << room;
    }
    EXPECT_TRUE(noStateOrAFittingOne(state, d.file("FD.LOG"), report)) << room;
    const std::string err = readWholeFile(d.file("stderr.txt"));
    if (status == 0 && !std::filesystem::exists(state)) {
      EXPECT_NE(err.find("Talmor: cannot write " + state), std::string::npos) << err;
      stateFailed = true;
    }
    std::filesystem::remove(disk + "/filler");
    ASSERT_EQ(run(d, arguments(d, true, {"/OUT=" + report})), 0) << room;
    EXPECT_EQ(outputs(d, "disk/TALMOR.LOG"), expected) << room;
  }
  EXPECT_TRUE(stateFailed);
}

// A state file larger than the memory the run may have (a damaged one, or
// a file of nothing) is no state: the run is a full run, and the file is
// gone so that the next run does not meet it again.
TEST(IncrementalFaults, AStateLargerThanTheMemoryIsNoState) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit leaves no room for the sanitizer";
#else
  const std::string log = bigLog().substr(0, 200000);
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), log);
  ASSERT_EQ(run(full, arguments(full, false)), 0);
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), log);
  writeWholeFile(d.file("TALMOR.STA"), "");
  ASSERT_EQ(::truncate(d.file("TALMOR.STA").c_str(), off_t{1000} << 20), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{off_t{400} << 20, off_t{400} << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    ::_exit(run(d, arguments(d, true)));
  }
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << readWholeFile(d.file("stderr.txt"));
  EXPECT_TRUE(outputs(d) == outputs(full));
  EXPECT_TRUE(noStateOrAFittingOne(d.file("TALMOR.STA"), d.file("FD.LOG"), d.file("TALMOR.LOG")));
#endif
}

// A second run on the same report waits, before it looks at the state,
// until the one before lets the report's lock go.
TEST(IncrementalBinary, WaitsForTheRunBeforeOnTheSameReport) {
  const std::string log = bigLog().substr(0, 200000);
  MailerDirectory d;
  writeWholeFile(d.file("FD.LOG"), log.substr(0, 100000));
  ASSERT_EQ(run(d, arguments(d, true)), 0);
  const std::string state = readWholeFile(d.file("TALMOR.STA"));
  writeWholeFile(d.file("FD.LOG"), log);
  OutputLock held;
  ASSERT_TRUE(held.acquire(d.path, "TALMOR.LOG"));
  BatchProcess process(d.path, {arguments(d, true), d.path});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(process.running()) << "the run did not wait";
  EXPECT_EQ(readWholeFile(d.file("TALMOR.STA")), state) << "the state was touched while waiting";
  held.release();
  EXPECT_EQ(process.wait(), 0);
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), log);
  ASSERT_EQ(run(full, arguments(full, false)), 0);
  EXPECT_EQ(outputs(d), outputs(full));
}

// The state of a report named as typed is named the same way, and a run
// that goes on from it keeps the report's file (a full run replaces it).
TEST(IncrementalBinary, StateNamedLikeTheReportAndTheReportKeptInPlace) {
  const std::string log = bigLog().substr(0, 200000);
  MailerDirectory d;
  const std::string report = d.file("old.txt");
  writeWholeFile(d.file("FD.LOG"), log.substr(0, 120000));
  ASSERT_EQ(run(d, arguments(d, true, {"/OUT=" + report})), 0);
  EXPECT_TRUE(std::filesystem::exists(d.file("old.sta")));
  EXPECT_FALSE(std::filesystem::exists(d.file("OLD.STA")));
  struct stat before;
  ASSERT_EQ(::stat(report.c_str(), &before), 0);
  writeWholeFile(d.file("FD.LOG"), log);
  ASSERT_EQ(run(d, arguments(d, true, {"/OUT=" + report})), 0);
  struct stat after;
  ASSERT_EQ(::stat(report.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the run read the log whole";
  EXPECT_TRUE(noStateOrAFittingOne(d.file("old.sta"), d.file("FD.LOG"), report));
  MailerDirectory full;
  writeWholeFile(full.file("FD.LOG"), log);
  ASSERT_EQ(run(full, arguments(full, false, {"/OUT=" + full.file("old.txt")})), 0);
  EXPECT_EQ(outputs(d, "old.txt"), outputs(full, "old.txt"));
  // Without the option nothing is read or written: the state stays as it
  // is, and the report is replaced whole.
  const std::string kept = readWholeFile(d.file("old.sta"));
  ASSERT_EQ(run(d, arguments(d, false, {"/OUT=" + report})), 0);
  EXPECT_EQ(readWholeFile(d.file("old.sta")), kept);
  struct stat replaced;
  ASSERT_EQ(::stat(report.c_str(), &replaced), 0);
  EXPECT_NE(replaced.st_ino, after.st_ino);
}

// A log or a JSON output that has the state's name is never taken for the
// state, removed or replaced: the run is a plain full run.
TEST(IncrementalBinary, ALogOrJsonNamedLikeTheStateIsLeftAlone) {
  const std::string log = bigLog().substr(0, 60000);
  for (const char* name : {"TALMOR.STA", "talmor.sta", "TALMOR.STA~", ".TALMOR.LOG.lock"}) {
    MailerDirectory d;
    writeWholeFile(d.file(name), log);
    EXPECT_EQ(run(d, arguments(d, true, {std::string("/LOG=") + name})), 0) << name;
    EXPECT_EQ(readWholeFile(d.file(name)), log) << name;
    EXPECT_EQ(run(d, arguments(d, true, {std::string("/LOG=") + name})), 0) << name;
    EXPECT_EQ(readWholeFile(d.file(name)), log) << name;
  }
  // The JSON document's path spelt as the state's, or otherwise (it need
  // not be there yet to be the state's name), or the name the state is
  // written under before it is put in place.
  for (const std::string subpath :
       {"/TALMOR.STA", "/./TALMOR.STA", "/bbs/../TALMOR.STA", "/TALMOR.STA~"}) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), log);
    const std::vector<std::string> json{"--json=" + d.path + subpath};
    EXPECT_EQ(run(d, arguments(d, true, json)), 0) << subpath;
    EXPECT_EQ(readWholeFile(d.path + subpath).substr(0, 1), "{") << subpath;
    EXPECT_TRUE(fileMatchesSchema(d.path + subpath)) << subpath;
    EXPECT_EQ(run(d, arguments(d, true, json)), 0) << subpath;
    EXPECT_EQ(readWholeFile(d.path + subpath).substr(0, 1), "{") << subpath;
    EXPECT_TRUE(fileMatchesSchema(d.path + subpath)) << subpath;
  }
}

// A log or a report that cannot be opened ends an incremental run as it
// ends a full run: the same status and the same failure screen.
TEST(IncrementalBinary, FilesThatCannotBeOpenedFailAsInAFullRun) {
  const std::vector<std::vector<std::string>> cases = {
      {"/OUT=/nonexistent-talmor/X.LOG"},
      {"/LOG=/nonexistent-talmor/FD.LOG"},
      {"/LOG=/nonexistent-talmor/FD.LOG", "/OUT=/nonexistent-talmor/X.LOG"},
      {"/LOG=MISSING.LOG"},
  };
  auto withoutDate = [](const std::string& text) {
    std::string kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.find("Date:") == std::string::npos) kept += line + "\n";
    }
    return kept;
  };
  for (const auto& c : cases) {
    MailerDirectory d;
    writeWholeFile(d.file("FD.LOG"), bigLog().substr(0, 20000));
    const int full = run(d, arguments(d, false, c));
    const std::string fullScreen = withoutDate(readWholeFile(d.file("stderr.txt")));
    const int incremental = run(d, arguments(d, true, c));
    EXPECT_EQ(incremental, full) << c.back();
    EXPECT_EQ(withoutDate(readWholeFile(d.file("stderr.txt"))), fullScreen) << c.back();
    EXPECT_EQ(full, 1) << c.back();
  }
}

}  // namespace
}  // namespace talmor
