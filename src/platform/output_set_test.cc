#include "platform/output_set.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/file_fixture.h"

namespace talmor {
namespace {

const std::vector<std::string> kNames = {"TALMOR.ASC", "TALMOR.ANS", "TALMOR.NOD", "TALMOR.LOG"};

class OutputSetTest : public FileFixture {
 protected:
  OutputSetTest() {
    for (const std::string& name : kNames) put(name, "earlier " + name);
  }
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      result.insert(entry.path().filename().string());
    }
    return result;
  }
  // The names whose content is no longer the earlier one.
  std::vector<std::string> changed() {
    std::vector<std::string> result;
    for (const std::string& name : kNames) {
      if (get(name) != "earlier " + name) result.push_back(name);
    }
    return result;
  }
  // The new content of each output: 100 bytes, the one at `large` (if
  // any) 8,000, more than the file-size limit of the failing cases.
  static std::string contentOf(const std::string& name, bool large) {
    return std::string(large ? 8000 : 100, name[name.size() - 1]);
  }
};

// A write that fails at any one of the outputs, however far the others
// got, leaves every name as it was and no temporary file; none failing,
// all are in place. The outputs are only buffered when handed over, so
// the failure comes while the set finishes them.
TEST_F(OutputSetTest, AFailureAtAnyOutputReplacesNone) {
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead
  const std::set<std::string> earlierNames(kNames.begin(), kNames.end());
  for (int failing = -1; failing < static_cast<int>(kNames.size()); ++failing) {
    SCOPED_TRACE(failing);
    for (const std::string& name : kNames) put(name, "earlier " + name);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    int code = 0;
    {
      OutputSet outputs;
      TextOutput report;  // owned by the caller, as the run's report is
      for (std::size_t i = 0; i < kNames.size(); ++i) {
        const bool last = i + 1 == kNames.size();
        TextOutput& out = last ? report : outputs.add();
        out.create(dir + "/" + kNames[i], openFiles);
        out.write(contentOf(kNames[i], static_cast<int>(i) == failing));
        if (last) outputs.include(report);
      }
      // Until put in place the names keep what they had.
      EXPECT_EQ(changed(), std::vector<std::string>{});
      code = codeOf([&] { outputs.putInPlace(); });
      // The report is dropped when it failed itself; after a failure of
      // another output it is left to its owner, still open.
      EXPECT_EQ(report.dropped(), failing == static_cast<int>(kNames.size()) - 1);
      EXPECT_EQ(report.isOpen(), failing >= 0 && failing + 1 < static_cast<int>(kNames.size()));
      report.abandon();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(names(), earlierNames);
    if (failing < 0) {
      EXPECT_EQ(code, 0);
      for (const std::string& name : kNames) EXPECT_EQ(get(name), contentOf(name, false));
    } else {
      EXPECT_EQ(code, kCodeDiskFull);
      EXPECT_EQ(changed(), std::vector<std::string>{});
    }
  }
  std::signal(SIGXFSZ, savedSignal);
}

// A set that ends without being put in place (a failure after its outputs
// were written, while the run wrote another) drops its own outputs; an
// included output still open is left to its owner.
TEST_F(OutputSetTest, ASetThatEndsUnfinishedDropsItsOwnOutputs) {
  TextOutput report;
  {
    OutputSet outputs;
    for (std::size_t i = 0; i + 1 < kNames.size(); ++i) {
      TextOutput& out = outputs.add();
      out.create(dir + "/" + kNames[i], openFiles);
      out.write(contentOf(kNames[i], false));
      out.flush();
    }
    report.create(dir + "/" + kNames.back(), openFiles);
    report.write(contentOf(kNames.back(), false));
    outputs.include(report);
  }
  EXPECT_EQ(changed(), std::vector<std::string>{});
  ASSERT_TRUE(report.isOpen());
  report.close();
  EXPECT_EQ(changed(), std::vector<std::string>{kNames.back()});
  EXPECT_EQ(names(), std::set<std::string>(kNames.begin(), kNames.end()));
}

// The screens' lock is held by the set until its outputs are in place.
TEST_F(OutputSetTest, ItsLocksAreHeldUntilItEnds) {
  OutputLock other;
  {
    OutputSet outputs;
    ASSERT_TRUE(outputs.lock().acquire(dir, "TALMOR", {}, 0));
    TextOutput& out = outputs.add();
    out.create(dir + "/TALMOR.ASC", openFiles);
    out.write("new");
    outputs.putInPlace();
    EXPECT_EQ(get("TALMOR.ASC"), "new");
    EXPECT_FALSE(other.acquire(dir, "TALMOR", {}, 0));
  }
  EXPECT_TRUE(other.acquire(dir, "TALMOR", {}, 0));
}

// When a rename fails (a directory came to a name meanwhile), the outputs
// renamed before it are put back, whether their names had a file or
// nothing, the rest are dropped and the rename's failure is thrown.
TEST_F(OutputSetTest, AFailedRenamePutsBackTheOutputsBeforeIt) {
  for (const bool firstHadFile : {true, false}) {
    SCOPED_TRACE(firstHadFile);
    for (const std::string& name : kNames) put(name, "earlier " + name);
    if (!firstHadFile) std::filesystem::remove(dir + "/" + kNames[0]);
    std::filesystem::remove_all(dir + "/" + kNames[2]);
    put(kNames[2], "earlier " + kNames[2]);
    const std::set<std::string> earlier = names();
    OutputSet outputs;
    for (const std::string& name : kNames) {
      TextOutput& out = outputs.add();
      out.create(dir + "/" + name, openFiles);
      out.write(contentOf(name, false));
    }
    std::filesystem::remove(dir + "/" + kNames[2]);
    put(kNames[2] + "/INSIDE", "a directory that is no empty one");
    EXPECT_NE(codeOf([&] { outputs.putInPlace(); }), 0);
    EXPECT_EQ(names(), earlier);
    EXPECT_EQ(get(kNames[1]), "earlier " + kNames[1]);
    EXPECT_EQ(get(kNames[3]), "earlier " + kNames[3]);
    EXPECT_EQ(std::filesystem::exists(dir + "/" + kNames[0]), firstHadFile);
    if (firstHadFile) {
      EXPECT_EQ(get(kNames[0]), "earlier " + kNames[0]);
    }
    std::filesystem::remove_all(dir + "/" + kNames[2]);
  }
}

}  // namespace
}  // namespace talmor
