#include "platform/replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/open_files.h"

namespace talmor {
namespace {

class ReplacementTest : public testing::Test {
 protected:
  ReplacementTest() {
    char pattern[] = "/tmp/talmor-replace-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  ~ReplacementTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void put(const std::string& name, const std::string& content) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> names() {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      result.insert(entry.path().filename().string());
    }
    return result;
  }
  // Writes `content` as the new file for `name` and puts it in place.
  int replace(const std::string& name, const std::string& content, bool putInPlace = true,
              bool unnamedFiles = true) {
    Replacement replacement(unnamedFiles);
    int error = 0;
    struct stat old;
    const bool hadFile = ::lstat((dir + "/" + name).c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const int fd = replacement.begin(dir, name, hadFile ? &old : nullptr, error);
    if (fd < 0) return error;
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // Until it is put in place the name shows what it had.
    EXPECT_NE(get(name), content);
    error = putInPlace ? replacement.putInPlace(fd) : (replacement.drop(), 0);
    ::close(fd);
    return error;
  }
  std::string dir;
};

TEST_F(ReplacementTest, TheNameShowsTheOldFileOrTheWholeNewOne) {
  put("REPORT", "old");
  EXPECT_EQ(replace("REPORT", "new and longer"), 0);
  EXPECT_EQ(get("REPORT"), "new and longer");
  EXPECT_EQ(replace("REPORT", "dropped", false), 0);
  EXPECT_EQ(get("REPORT"), "new and longer");
  EXPECT_EQ(replace("NEW", "first"), 0);
  EXPECT_EQ(get("NEW"), "first");
  EXPECT_EQ(names(), (std::set<std::string>{"NEW", "REPORT"}));
}

TEST_F(ReplacementTest, ALinkAtTheNameIsReplacedNotFollowed) {
  put("victim", "kept");
  ASSERT_EQ(::symlink((dir + "/victim").c_str(), (dir + "/LINK").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/none").c_str(), (dir + "/DANGLING").c_str()), 0);
  EXPECT_EQ(replace("LINK", "new"), 0);
  EXPECT_EQ(replace("DANGLING", "new"), 0);
  EXPECT_EQ(get("victim"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
  for (const char* name : {"LINK", "DANGLING"}) {
    struct stat info;
    ASSERT_EQ(::lstat((dir + "/" + name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
    EXPECT_EQ(get(name), "new");
  }
}

TEST_F(ReplacementTest, TheNewFileKeepsTheOldPermissions) {
  put("REPORT", "old");
  ASSERT_EQ(::chmod((dir + "/REPORT").c_str(), 0640), 0);
  EXPECT_EQ(replace("REPORT", "new"), 0);
  struct stat info;
  ASSERT_EQ(::stat((dir + "/REPORT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ReplacementTest, ALongFileReplacedIsFreedAsideAndNothingIsLeft) {
  const std::string longOld(static_cast<std::size_t>(Replacement::kFreedAside) + 1, 'o');
  put("REPORT", longOld);
  EXPECT_EQ(replace("REPORT", "new"), 0);
  EXPECT_EQ(get("REPORT"), "new");
  // The child that frees the old file ends soon after.
  for (int look = 0; look < 2000 && names().size() > 1; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(names(), std::set<std::string>{"REPORT"});
}

// A new file put in place keeps what stood at the name (a file, a link,
// nothing) until it is let go, and puts it back when asked, whichever of
// the two the directory had; neither leaves a temporary file.
TEST_F(ReplacementTest, WhatStoodAtTheNameIsKeptUntilLetGoOrPutBack) {
  enum class Before { File, Link, Nothing };
  for (const Before before : {Before::File, Before::Link, Before::Nothing}) {
    for (const bool back : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(before)) + (back ? " back" : " let go"));
      std::filesystem::remove(dir + "/REPORT");
      if (before == Before::File) put("REPORT", "old");
      if (before == Before::Link) {
        put("TARGET", "old");
        ASSERT_EQ(::symlink("TARGET", (dir + "/REPORT").c_str()), 0);
      }
      const std::set<std::string> earlier = names();
      Replacement replacement;
      int error = 0;
      const int fd = replacement.begin(dir, "REPORT", nullptr, error);
      ASSERT_GE(fd, 0) << error;
      ASSERT_EQ(::write(fd, "new", 3), 3);
      ASSERT_EQ(replacement.nameTemporarily(fd), 0);
      ::close(fd);
      ASSERT_EQ(replacement.putInPlaceKeepingOld(), 0);
      EXPECT_TRUE(replacement.placed());
      EXPECT_EQ(get("REPORT"), "new");
      if (back) {
        replacement.putBack();
        EXPECT_EQ(names(), earlier);
        struct stat info;
        const bool present = ::lstat((dir + "/REPORT").c_str(), &info) == 0;
        EXPECT_EQ(present, before != Before::Nothing);
        if (before == Before::Link) {
          EXPECT_TRUE(S_ISLNK(info.st_mode));
        }
        if (present) {
          EXPECT_EQ(get("REPORT"), "old");
        }
      } else {
        replacement.letOldGo();
        std::set<std::string> after = earlier;
        after.insert("REPORT");
        EXPECT_EQ(names(), after);
        EXPECT_EQ(get("REPORT"), "new");
      }
      EXPECT_FALSE(replacement.active());
      EXPECT_EQ(get("TARGET"), before == Before::Link ? "old" : "");
      std::filesystem::remove(dir + "/TARGET");
    }
  }
}

TEST_F(ReplacementTest, TemporaryFilesThatNobodyHoldsAreRemoved) {
  // One left by a killed run, one still written by a live one, and files
  // that only look alike.
  put(".TALMOR-0123ABCD.TMP", "left");
  put(".TALMOR-4567ABCD.TMP", "live");
  const int live = ::open((dir + "/.TALMOR-4567ABCD.TMP").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  for (const char* other : {".TALMOR-0123abcd.TMP", ".TALMOR-0123ABC.TMP", "TALMOR-0123ABCD.TMP",
                            ".TALMOR-0123ABCD.TMPX"}) {
    put(other, "other");
  }
  EXPECT_EQ(replace("REPORT", "new"), 0);
  EXPECT_EQ(names(), (std::set<std::string>{".TALMOR-0123ABC.TMP", ".TALMOR-0123ABCD.TMPX",
                                            ".TALMOR-0123abcd.TMP", ".TALMOR-4567ABCD.TMP",
                                            "REPORT", "TALMOR-0123ABCD.TMP"}));
  ::close(live);
}

// Only what is plainly a leftover is removed: a file at a temporary's name
// that the run has open (a log read there), one with a second name, and
// one of another user stay, as a leftover beside them goes.
TEST_F(ReplacementTest, TemporaryNamesThatAreNotLeftoversStay) {
  put(".TALMOR-00000001.TMP", "left");
  put(".TALMOR-0000ABCD.TMP", "the log the run reads");
  put(".TALMOR-00000002.TMP", "linked");
  ASSERT_EQ(::link((dir + "/.TALMOR-00000002.TMP").c_str(), (dir + "/OTHER").c_str()), 0);
  std::set<std::string> kept{".TALMOR-0000ABCD.TMP", ".TALMOR-00000002.TMP", "OTHER", "REPORT"};
  if (::geteuid() == 0) {
    put(".TALMOR-00000003.TMP", "another user's");
    ASSERT_EQ(::chown((dir + "/.TALMOR-00000003.TMP").c_str(), 65534, 65534), 0);
    kept.insert(".TALMOR-00000003.TMP");
  }
  OpenFiles inUse;
  struct stat log;
  ASSERT_EQ(::stat((dir + "/.TALMOR-0000ABCD.TMP").c_str(), &log), 0);
  inUse.add(log.st_dev, log.st_ino);
  Replacement replacement;
  int error = 0;
  const int fd = replacement.begin(dir, "REPORT", nullptr, error, &inUse);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(replacement.putInPlace(fd), 0);
  ::close(fd);
  EXPECT_EQ(names(), kept);
  EXPECT_EQ(get(".TALMOR-0000ABCD.TMP"), "the log the run reads");
  EXPECT_EQ(get("OTHER"), "linked");
}

// Where the file system has no unnamed files the new file has a temporary
// name while it is written; one that a killed writer left is removed by
// the next writer in the directory, one still written is not.
TEST_F(ReplacementTest, UnderATemporaryNameWhereThereAreNoUnnamedFiles) {
  put("REPORT", "old");
  EXPECT_EQ(replace("REPORT", "new", true, false), 0);
  EXPECT_EQ(get("REPORT"), "new");
  EXPECT_EQ(replace("REPORT", "dropped", false, false), 0);
  EXPECT_EQ(get("REPORT"), "new");
  EXPECT_EQ(names(), std::set<std::string>{"REPORT"});

  Replacement live(false);
  int error = 0;
  const int liveFd = live.begin(dir, "OTHER", nullptr, error);
  ASSERT_GE(liveFd, 0);
  EXPECT_EQ(names().size(), 2u);  // REPORT and the temporary name
  // A writer killed while it writes.
  const pid_t child = ::fork();
  if (child == 0) {
    Replacement killed(false);
    int ignored = 0;
    killed.begin(dir, "THIRD", nullptr, ignored);
    ::_exit(0);  // no cleaning up
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(names().size(), 3u);
  EXPECT_EQ(replace("REPORT", "newer", true, false), 0);
  EXPECT_EQ(names().size(), 2u);  // the killed writer's file is gone
  const std::string content = "other";
  ASSERT_EQ(::write(liveFd, content.data(), content.size()), 5);
  EXPECT_EQ(live.putInPlace(liveFd), 0);
  ::close(liveFd);
  EXPECT_EQ(get("OTHER"), "other");
  EXPECT_EQ(names(), (std::set<std::string>{"OTHER", "REPORT"}));
}

TEST_F(ReplacementTest, ErrorsOfTheDirectory) {
  Replacement replacement;
  int error = 0;
  EXPECT_LT(replacement.begin(dir + "/missing", "REPORT", nullptr, error), 0);
  EXPECT_EQ(error, ENOENT);
  put("file", "");
  EXPECT_LT(replacement.begin(dir + "/file", "REPORT", nullptr, error), 0);
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(replacement.active());
}

}  // namespace
}  // namespace talmor
