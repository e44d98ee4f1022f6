#include "platform/output_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "failure/run_end.h"
#include "platform/signals.h"

namespace talmor {
namespace {

class OutputLockTest : public testing::Test {
 protected:
  OutputLockTest() {
    char pattern[] = "/tmp/talmor-lock-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  ~OutputLockTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  bool lockFileThere() { return std::filesystem::exists(dir + "/.TALMOR.LOG.lock"); }
  std::string dir;
};

TEST_F(OutputLockTest, ASecondHolderWaitsForTheFirst) {
  OutputLock first;
  ASSERT_TRUE(first.acquire(dir, "TALMOR.LOG"));
  EXPECT_TRUE(lockFileThere());
  std::atomic<bool> got{false};
  std::thread second([&] {
    OutputLock lock;
    ASSERT_TRUE(lock.acquire(dir, "TALMOR.LOG"));
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(got);
  first.release();
  second.join();
  EXPECT_TRUE(got);
  EXPECT_FALSE(lockFileThere());
  // Another output has a lock of its own.
  OutputLock mine;
  OutputLock other;
  ASSERT_TRUE(mine.acquire(dir, "TALMOR.LOG"));
  ASSERT_TRUE(other.acquire(dir, "TALMOR1.LOG"));
  EXPECT_TRUE(other.held());
}

TEST_F(OutputLockTest, ALockFileLeftBehindHoldsNobodyUp) {
  std::ofstream(dir + "/.TALMOR.LOG.lock") << "left by a run that was killed";
  OutputLock lock;
  ASSERT_TRUE(lock.acquire(dir, "TALMOR.LOG"));
  EXPECT_TRUE(lock.held());
  lock.release();
  EXPECT_FALSE(lockFileThere());
}

TEST_F(OutputLockTest, TheLockFileIsKnownByItsPathOnlyWhileHeld) {
  OutputLock lock;
  const std::string lockPath = dir + "/.TALMOR.LOG.lock";
  EXPECT_FALSE(lock.isLockFile(lockPath));  // not held
  ASSERT_TRUE(lock.acquire(dir, "TALMOR.LOG"));
  EXPECT_TRUE(lock.isLockFile(lockPath));
  std::filesystem::create_symlink(lockPath, dir + "/link");
  EXPECT_TRUE(lock.isLockFile(dir + "/link"));  // the file it names
  std::ofstream(dir + "/TALMOR.LOG") << "report";
  EXPECT_FALSE(lock.isLockFile(dir + "/TALMOR.LOG"));
  EXPECT_FALSE(lock.isLockFile(dir + "/missing"));
  lock.release();
  EXPECT_FALSE(lock.isLockFile(lockPath));
}

TEST_F(OutputLockTest, ALinkAtTheLockFileIsNotFollowed) {
  ASSERT_EQ(::symlink((dir + "/none").c_str(), (dir + "/.TALMOR.LOG.lock").c_str()), 0);
  OutputLock lock;
  int code = 0;
  try {
    EXPECT_FALSE(lock.acquire(dir, "TALMOR.LOG"));
  } catch (const Failure& failure) {
    code = failure.code;
  }
  EXPECT_NE(code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
  EXPECT_FALSE(lock.held());
}

TEST_F(OutputLockTest, AStopSignalEndsTheWait) {
  const std::string directory = dir;
  EXPECT_EXIT(
      {
        installSignalHandlers();
        OutputLock first;
        if (!first.acquire(directory, "TALMOR.LOG")) std::exit(7);
        std::thread stopper([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          ::kill(::getpid(), SIGTERM);
        });
        int status = 9;
        try {
          // The lock file's own open file: flock holds it against this one.
          OutputLock second;
          if (!second.acquire(directory, "TALMOR.LOG")) std::exit(7);
        } catch (const Aborted&) {
          status = 3;
        }
        stopper.join();
        std::exit(status);
      },
      testing::ExitedWithCode(3), "");
}

TEST_F(OutputLockTest, EscapeIsAskedDuringTheWaitAndEndsIt) {
  OutputLock first;
  ASSERT_TRUE(first.acquire(dir, "TALMOR.LOG"));
  int asked = 0;
  OutputLock second;
  EXPECT_THROW((void)second.acquire(dir, "TALMOR.LOG", [&asked] { return ++asked == 3; }), Aborted);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(lockFileThere());
  // A lock that is free is taken without a wait, and without a question.
  first.release();
  ASSERT_TRUE(second.acquire(dir, "TALMOR.LOG", [&asked] { return ++asked > 0; }));
  EXPECT_TRUE(second.held());
  EXPECT_EQ(asked, 3);
}

// Runs of different users on one report (root by hand, the mailer's user
// from cron): the lock file one of them made, or left behind when killed,
// is waited for or taken by the other, never a failure.
TEST_F(OutputLockTest, ALockFileOfAnotherUserHoldsNobodyUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const mode_t mask = ::umask(077);  // the lock file readable only for root
  {
    OutputLock root;
    ASSERT_TRUE(root.acquire(dir, "TALMOR.LOG"));
    // Kept under another name past the release, which removes the name.
    ASSERT_EQ(::link((dir + "/.TALMOR.LOG.lock").c_str(), (dir + "/left").c_str()), 0);
  }
  ::umask(mask);
  // What the root run left, as a killed one would.
  ASSERT_EQ(::rename((dir + "/left").c_str(), (dir + "/.TALMOR.LOG.lock").c_str()), 0);
  ::chmod(dir.c_str(), 0777);
  const std::string directory = dir;
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::exit(9);
        OutputLock lock;
        try {
          if (!lock.acquire(directory, "TALMOR.LOG")) std::exit(7);
        } catch (const Failure& failure) {
          std::exit(failure.code);
        }
        std::exit(lock.held() ? 0 : 8);
      },
      testing::ExitedWithCode(0), "");
}

// A holder that never lets go (any user who may open the lock file can
// hold it) is waited for at most the given seconds; 0 tries once.
TEST_F(OutputLockTest, TheWaitEndsAfterItsSeconds) {
  OutputLock first;
  ASSERT_TRUE(first.acquire(dir, "TALMOR.LOG"));
  for (const int seconds : {0, 1}) {
    SCOPED_TRACE(seconds);
    OutputLock second;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.acquire(dir, "TALMOR.LOG", {}, seconds));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(seconds));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(lockFileThere());  // the holder's, untouched
  }
  first.release();
  OutputLock third;
  EXPECT_TRUE(third.acquire(dir, "TALMOR.LOG", {}, 0));
}

// A lock file that is there already (or a second name of another file
// put at its name) is locked as it is: its mode and bytes stay.
TEST_F(OutputLockTest, AnExistingLockFileIsNeverChanged) {
  const std::string other = dir + "/other";
  std::ofstream(other) << "not the lock's";
  ASSERT_EQ(::chmod(other.c_str(), 0600), 0);
  ASSERT_EQ(::link(other.c_str(), (dir + "/.TALMOR.LOG.lock").c_str()), 0);
  {
    OutputLock lock;
    ASSERT_TRUE(lock.acquire(dir, "TALMOR.LOG"));
  }
  struct stat info;
  ASSERT_EQ(::stat(other.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_nlink, 1u);  // only the name at the lock's place went
  std::ifstream in(other);
  std::string bytes;
  std::getline(in, bytes);
  EXPECT_EQ(bytes, "not the lock's");
  // One the run makes itself is readable for every run, whatever the umask.
  const mode_t mask = ::umask(077);
  OutputLock fresh;
  ASSERT_TRUE(fresh.acquire(dir, "TALMOR.LOG"));
  ::umask(mask);
  ASSERT_EQ(::stat((dir + "/.TALMOR.LOG.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(OutputLockName, ShortEnoughWhereTheOutputNameIs) {
  EXPECT_EQ(OutputLock::lockName("TALMOR.LOG"), ".TALMOR.LOG.lock");
  EXPECT_LE(OutputLock::lockName(std::string(255, 'x')).size(), 255u);
}

}  // namespace
}  // namespace talmor
