#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/signals.h"
#include "platform/text_screen.h"

namespace talmor {
namespace {

std::string contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

class BatchConsoleTest : public testing::Test {
 protected:
  void TearDown() override {
    std::fclose(out);
    std::fclose(err);
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  BatchConsole console{out, err};
};

TEST_F(BatchConsoleTest, NoKeyWaitsAndEveryWaitTakesAPlainKey) {
  EXPECT_EQ(console.pollKey(), kNoKey);
  EXPECT_EQ(console.waitKey(), kPlainKey);
  EXPECT_FALSE(console.interactive());
  console.bell();
  console.finish();
  EXPECT_EQ(contents(out), "");
  EXPECT_EQ(contents(err), "");
}

TEST_F(BatchConsoleTest, MessageLinesAsUtf8OnTheirStreamsThenNotices) {
  console.messageLine(" /LOG=  is used", MessageStream::Out);
  console.messageLine("", MessageStream::Out);
  console.messageLine("Oh No! \xDA\xC4 \x01 ", MessageStream::Err);
  console.notice("Talmor: cannot write /X/TALMOR.ERR: No such file or directory");
  console.finish();
  EXPECT_EQ(contents(out), " /LOG=  is used\n\n");
  EXPECT_EQ(contents(err),
            "Oh No! \xE2\x94\x8C\xE2\x94\x80 \xE2\x98\xBA \n"
            "Talmor: cannot write /X/TALMOR.ERR: No such file or directory\n");
}

// The console of a terminal that cannot place the cursor: the last state
// of the screen as plain lines at the end, once, unless message lines
// already showed it.
TEST(BatchConsoleFinalScreen, PrintedOnceUnlessMessagesWere) {
  struct Case {
    bool message;
    std::string out;
  };
  for (const Case& c : {Case{false, "\n \xE2\x94\x80 Completed!\n"},
                        Case{true, "Oh No!\n"}}) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    TextScreen screen;
    BatchConsole console(out, err, &screen);
    EXPECT_EQ(console.waitKey(), kPlainKey);
    EXPECT_FALSE(console.interactive());
    screen.setColour(14, 1);
    screen.locate(2, 2);
    screen.write("\xC4 Completed!   ");
    if (c.message) console.messageLine("Oh No!", MessageStream::Out);
    console.finish();
    console.finish();
    EXPECT_EQ(contents(out), c.out) << c.message;
    EXPECT_EQ(contents(err), "");
    std::fclose(out);
    std::fclose(err);
  }
}

// Message lines that standard output cannot take are reported with the
// host's error when they are written out; a stream that takes them is 0.
TEST(BatchConsoleMessages, WriteErrorsOfStandardOutput) {
  struct Case {
    const char* out;
    std::size_t lines;
    int error;
  };
  const Case cases[] = {
      {"/dev/full", 1, ENOSPC},
      {"/dev/full", 1000, ENOSPC},  // more than the stream's buffer holds
      {"/dev/null", 1000, 0},
      {"/dev/full", 0, 0},  // nothing to write
  };
  for (const Case& c : cases) {
    std::FILE* out = std::fopen(c.out, "w");
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    BatchConsole console(out, err);
    for (std::size_t i = 0; i < c.lines; ++i) {
      console.messageLine("Talmor Statistics Generator 2.11", MessageStream::Out);
    }
    console.messageLine("to standard error", MessageStream::Err);
    EXPECT_EQ(console.flushMessages(), c.error) << c.out << " " << c.lines;
    EXPECT_EQ(console.flushMessages(), c.error) << "asked again";
    console.finish();
    std::fclose(out);
    std::fclose(err);
  }
}

// The final screen on a standard output that cannot take it: the host's
// error is kept (EPIPE for a pipe whose reader has gone, which the driver
// turns into its own status); one that takes it leaves 0.
TEST(BatchConsoleFinalScreen, WriteErrorOfStandardOutputIsKept) {
  struct sigaction previous {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"pipe", EPIPE}, Case{"/dev/full", ENOSPC}, Case{"/dev/null", 0}}) {
    std::FILE* out = nullptr;
    if (std::string(c.name) == "pipe") {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      ::close(fds[0]);
      out = ::fdopen(fds[1], "w");
    } else {
      out = std::fopen(c.name, "w");
    }
    ASSERT_NE(out, nullptr);
    std::FILE* err = std::tmpfile();
    TextScreen screen;
    screen.write(" Completed!");
    BatchConsole console(out, err, &screen);
    EXPECT_EQ(console.outputError(), 0);
    console.finish();
    EXPECT_EQ(console.outputError(), c.error) << c.name;
    EXPECT_EQ(contents(err), "");
    std::fclose(out);
    std::fclose(err);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

// In a child process, so that the signal's note does not outlive the test.
TEST(BatchConsoleSignals, StopSignalsAnswerEscape) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          installSignalHandlers();
          BatchConsole console(stdout, stderr);
          const bool before = console.pollKey() == kNoKey;
          std::raise(signal);
          const bool after =
              console.pollKey() == kEscape && console.waitKey() == kEscape;
          std::exit(before && after ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "signal " << signal;
  }
}

}  // namespace
}  // namespace talmor
