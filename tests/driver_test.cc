#include "app/driver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "failure/run_end.h"
#include "platform/keys.h"
#include "platform/output_lock.h"
#include "platform/signals.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

TEST(Driver, ReportDateFromSystemDate) {
  EXPECT_EQ(Driver::reportDate("01-05-1996"), "05-Jan-1996");
  EXPECT_EQ(Driver::reportDate("12-31-2026"), "31-Dec-2026");
}

TEST(Driver, ReaderReturnsEveryLineThenEndOfLog) {
  RunHarness h;
  h.openLog("a\r\nb\nc\rd");
  std::string seen;
  try {
    for (;;) {
      h.next();
      seen += std::string(h.run.line().text()) + "|";
    }
  } catch (const EndOfLog&) {
  }
  EXPECT_EQ(seen, "a|b|c|d|");
  EXPECT_EQ(h.run.reader.lineCounter(), 5);
}

// A stop signal that came while the command line and the paths were
// worked out ends the run before anything is drawn or opened, however long
// the paths, and says so.
TEST(Driver, StopSignalDuringStartUpEndsTheRunThere) {
  struct Note {
    explicit Note(int signal) { stopSignalNote = signal; }
    ~Note() { stopSignalNote = 0; }
  };
  struct Case {
    std::string fd;  // empty: the harness's directory
    std::string tail;
    int signal;
    std::string name;
  };
  const std::string longPath = "/" + std::string(130000, 'd');
  const Case cases[] = {
      {"", "/NP /NB", SIGTERM, "SIGTERM"},
      {longPath, "", SIGTERM, "SIGTERM"},
      {longPath, "/LOG=" + longPath + "/L /OUT=" + longPath + "/O", SIGHUP, "SIGHUP"},
      {"", "/NODE=1", SIGINT, "SIGINT"},
  };
  for (const Case& c : cases) {
    RunHarness h;
    if (!c.fd.empty()) h.run.environment = {"FD=" + c.fd};
    const Note note(c.signal);
    EXPECT_EQ(h.execute("+ 12:00:00  a line\r\n", c.tail), kStatusAborted) << c.name;
    EXPECT_EQ(h.console.notices,
              std::vector<std::string>{"Talmor: stopped by " + c.name +
                                       " before the log was read; no report was written"});
    EXPECT_FALSE(h.fileExists("TALMOR.LOG"));
    EXPECT_FALSE(h.fileExists("TALMOR1.LOG"));
    EXPECT_EQ(h.rowText(1), std::string(80, ' '));  // no window drawn
  }
}

// A run that waits for another run on the same report still takes Esc:
// it stops there, and the report of the run before stays as it was.
TEST(Driver, EscWhileWaitingForAnotherRunOnTheReportEndsTheRun) {
  // A full run and an incremental one, which waits before it looks at
  // its state.
  for (const char* tail : {"/NP /NB", "--INCREMENTAL /NP /NB"}) {
    RunHarness h;
    h.writeFile("TALMOR.LOG", "the report of the run before\r\n");
    OutputLock other;
    ASSERT_TRUE(other.acquire(h.directory, "TALMOR.LOG"));
    // The other run ends in a while, so that a wait that does not take Esc
    // shows as a failure here rather than as a hang.
    std::atomic<bool> ran{false};
    std::thread ending([&other, &ran] {
      for (int i = 0; i < 300 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      other.release();
    });
    h.console.pollKeys = {kEscape};
    const int status = h.execute("+ 12:00:00  a line\r\n", tail);
    ran = true;
    ending.join();
    EXPECT_EQ(status, kStatusAborted) << tail;
    EXPECT_EQ(h.readFile("TALMOR.LOG"), "the report of the run before\r\n") << tail;
    EXPECT_EQ(h.rowText(24, 72, 80), " ABORTED!") << tail;
  }
}

// A run that waits for another run on the same BBS screens takes Esc and
// the stop signals there as at the report's lock; the screens of the run
// before stay. Its report holds the whole log by then: the user's own stop
// puts it in place, a stop from outside keeps the report of the run before
// with the screens.
TEST(Driver, StopWhileWaitingForAnotherRunOnTheScreens) {
  struct Case {
    const char* name;
    int key;     // what the console gives while the run waits
    int signal;  // or the stop signal that comes then
    bool newReport;
    std::vector<std::string> notices;  // PATH for the report's path
  };
  const Case cases[] = {
      {"Esc", kEscape, 0, true, {}},
      {"SIGTERM", kNoKey, SIGTERM, false,
       {"Talmor: stopped by SIGTERM at log line 1; the previous report PATH was kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunHarness h;
    ASSERT_EQ(::mkdir(h.path("bbs").c_str(), 0755), 0);
    for (const char* name : {"TALMOR.ASC", "TALMOR.ANS", "TALMOR.ASL"}) {
      h.writeFile(std::string("bbs/") + name, "the screen of the run before");
    }
    const std::string before = "the report of the run before\r\n";
    h.writeFile("TALMOR.LOG", before);
    OutputLock other;
    ASSERT_TRUE(other.acquire(h.path("bbs"), "TALMOR"));
    std::atomic<bool> ran{false};
    std::thread ending([&other, &ran] {
      for (int i = 0; i < 300 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      other.release();
    });
    // Once the report is written the window says "Writing...": the run is
    // then at the screens.
    h.console.pollHook = [&h, &c] {
      if (h.rowText(24).find("Writing...") == std::string::npos) return kNoKey;
      if (c.signal != 0) stopSignalNote = c.signal;
      return c.key;
    };
    std::string tail = "/NP /NB /BBS=" + h.path("bbs") + "/";
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const int status = h.execute("+ 12:00:00  a line\r\n", tail);
    stopSignalNote = 0;
    ran = true;
    ending.join();
    EXPECT_EQ(status, kStatusAborted);
    for (const char* name : {"TALMOR.ASC", "TALMOR.ANS", "TALMOR.ASL"}) {
      EXPECT_EQ(h.readFile(std::string("bbs/") + name), "the screen of the run before") << name;
    }
    const std::string report = h.readFile("TALMOR.LOG");
    if (c.newReport) {
      EXPECT_NE(report.find("\xD5\xCD\xCD"), std::string::npos);  // with its screen copy
    } else {
      EXPECT_EQ(report, before);
    }
    EXPECT_EQ(h.rowText(24, 72, 80), " ABORTED!");
    std::vector<std::string> notices = c.notices;
    for (std::string& notice : notices) {
      if (const std::size_t at = notice.find("PATH"); at != std::string::npos) {
        notice.replace(at, 4, h.run.report.hostName());
      }
    }
    EXPECT_EQ(h.console.notices, notices);
  }
}

// A report whose lock is the screens' own (a report named TALMOR in the
// screen directory) covers the screens: the run does not wait for itself.
TEST(Driver, AReportLockThatIsTheScreensLockCoversThem) {
  RunHarness h;
  ASSERT_EQ(::mkdir(h.path("bbs").c_str(), 0755), 0);
  std::string tail = "/NP /NB /OUT=" + h.path("bbs") + "/TALMOR /BBS=" + h.path("bbs") + "/";
  for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_EQ(h.execute("+ 12:00:00  a line\r\n", tail), kStatusCompleted);
  for (const char* name : {"TALMOR", "TALMOR.ASC", "TALMOR.ANS", "TALMOR.ASL"}) {
    EXPECT_TRUE(h.fileExists(std::string("bbs/") + name)) << name;
  }
  EXPECT_FALSE(h.fileExists("bbs/.TALMOR.lock"));
}

}  // namespace
}  // namespace talmor
