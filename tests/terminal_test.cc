// The interactive program on a pseudo-terminal (80x25 unless a test says
// otherwise): what reaches the terminal, and the terminal's modes after the
// run.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "platform/cp437.h"
#include "support/json_schema.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

// A program that hangs fails the test instead of stopping the suite.
constexpr int kHangLimit = 60000;  // looks, about a millisecond apart

struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string output;  // every byte the program sent to the terminal
};

struct TerminalKind {
  const char* term = "xterm";
  unsigned short columns = 80;
  unsigned short rows = 25;
};

Terminal startOnTerminal(RunHarness& h, const std::vector<std::string>& arguments,
                         TerminalKind kind = {}) {
  Terminal t;
  winsize size{};
  size.ws_row = kind.rows;
  size.ws_col = kind.columns;
  t.pid = ::forkpty(&t.master, nullptr, nullptr, &size);
  if (t.pid != 0) {
    ::fcntl(t.master, F_SETFL, O_NONBLOCK);
    return t;
  }
  if (::chdir(h.directory.c_str()) != 0) ::_exit(126);
  ::setenv("FD", h.directory.c_str(), 1);
  ::setenv("TERM", kind.term, 1);
  std::vector<char*> argv{const_cast<char*>(TALMOR_BINARY)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(TALMOR_BINARY, argv.data());
  ::_exit(127);
}

// Takes what the program wrote so far; false once the terminal is closed.
bool drain(Terminal& t) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(t.master, buffer, sizeof buffer);
    if (n > 0) {
      t.output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && errno == EAGAIN;
  }
}

// Reads until the program ends; its exit status, or minus the signal that
// ended it (-SIGKILL if it had to be killed).
int finish(Terminal& t) {
  int raw = 0;
  for (int look = 0; ::waitpid(t.pid, &raw, WNOHANG) != t.pid; ++look) {
    drain(t);
    if (look == kHangLimit) ::kill(t.pid, SIGKILL);
    pollfd ready{t.master, POLLIN, 0};
    ::poll(&ready, 1, 1);
  }
  drain(t);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

// Reads until the program has written `text` (true) or a long while has
// passed (false).
bool waitFor(Terminal& t, const std::string& text) {
  for (int look = 0; look < kHangLimit; ++look) {
    drain(t);
    if (t.output.find(text) != std::string::npos) return true;
    pollfd ready{t.master, POLLIN, 0};
    ::poll(&ready, 1, 1);
  }
  return false;
}

bool linesAndEchoOn(const Terminal& t) {
  termios modes{};
  if (::tcgetattr(t.master, &modes) != 0) return false;
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

std::string glyphs(const std::string& cp437) {
  std::string utf8;
  for (char c : cp437) appendCp437AsUtf8(utf8, static_cast<std::uint8_t>(c));
  return utf8;
}

// Control sequences in the log that no terminal output of the program
// contains: a title, a cursor report the terminal would answer, a reset, a
// device query, a resize, mouse tracking, colours, the 8-bit CSI, shift out
// and the bell.
const std::vector<std::string> kSequences = {
    "\x1b]2;PWNED\x07", "\x1b[6n",     "\x1b" "c",       "\x1bP+q544e\x1b\\",
    "\x1b[8;10;20t",   "\x1b[?1000h", "\x1b[31;42m", "\x9b" "31m",
    "\x0e",            "\x07"};

std::vector<std::string> hostileLines() {
  const auto& q = kSequences;
  return {"+ 12:00:00  " + q[0] + q[1] + q[2] + " end",
          "+ 12:00:01  " + q[3] + q[4] + q[7] + " end",
          "! 12:00:02  " + q[5] + q[6] + q[8] + q[9] + " end"};
}

TEST(Terminal, LogControlSequencesAreShownAsGlyphs) {
  RunHarness h;
  std::string log = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
  for (const std::string& line : hostileLines()) log += line + "\r\n";
  h.writeFile("FD.LOG", log);
  Terminal t = startOnTerminal(h, {"/NP", "/NB"});
  EXPECT_EQ(finish(t), kStatusCompleted) << t.output;
  // The last three lines stay in the live window, glyph for glyph.
  for (const std::string& line : hostileLines()) {
    EXPECT_NE(t.output.find(glyphs(line)), std::string::npos) << line;
  }
  for (const std::string& sequence : kSequences) {
    EXPECT_EQ(t.output.find(sequence), std::string::npos) << glyphs(sequence);
  }
  EXPECT_TRUE(linesAndEchoOn(t));
  ::close(t.master);
}

// The document for standard output of an interactive run follows the final
// screen, once the terminal is given back, whole.
TEST(Terminal, JsonForStandardOutputComesAfterTheWindow) {
  RunHarness h;
  h.writeFile("FD.LOG",
              "----------  Mon 01 Jan 96, FD 2.20.mL\r\n"
              "+  1:00:00  RING\r\n"
              "+  1:00:10  CONNECT 2400\r\n"
              "+  1:00:12  Blue Moon, Sydney, 2:787/289\r\n"
              "+  1:00:40  From 2:787/289, 0:28, 0\r\n");
  Terminal t = startOnTerminal(h, {"/NP", "/NB", "--json=-"});
  EXPECT_EQ(finish(t), kStatusCompleted) << t.output;
  const std::size_t completed = t.output.rfind("Completed!");
  const std::size_t document = t.output.find("{\r\n  \"format\": \"talmor-statistics\"");
  ASSERT_NE(completed, std::string::npos);
  ASSERT_NE(document, std::string::npos) << t.output;
  EXPECT_GT(document, completed);
  std::string text = t.output.substr(document);
  std::string plain;  // the terminal's line ends back to the program's
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain.push_back(text[i]);
  }
  EXPECT_NE(plain.find("\"address\":\"2:787/289\""), std::string::npos) << plain;
  EXPECT_EQ(plain.substr(plain.size() - 3), "\n}\n");
  EXPECT_TRUE(matchesSchema(plain));
  EXPECT_TRUE(linesAndEchoOn(t));
  ::close(t.master);
}

TEST(Terminal, SignalWhileWaitingForTheLogRestoresTheTerminal) {
  RunHarness h;
  ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
  Terminal t = startOnTerminal(h, {"/NP", "/NB"});
  const int fifo = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
  const std::string lines = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
  ASSERT_EQ(::write(fifo, lines.data(), lines.size()),
            static_cast<ssize_t>(lines.size()));
  // Wait until the program has taken the lines and sleeps in its wait.
  bool waiting = false;
  for (int look = 0; look < kHangLimit && !waiting; ++look) {
    drain(t);
    int unread = 0;
    ::ioctl(fifo, FIONREAD, &unread);
    std::ifstream in("/proc/" + std::to_string(t.pid) + "/wchan");
    std::string sleepingIn;
    in >> sleepingIn;
    waiting = unread == 0 && sleepingIn.find("poll") != std::string::npos;
    if (!waiting) ::usleep(1000);
  }
  ASSERT_TRUE(waiting);
  ::kill(t.pid, SIGTERM);
  EXPECT_EQ(finish(t), kStatusAborted);
  ::close(fifo);
  EXPECT_TRUE(linesAndEchoOn(t));
  // The last screen is printed on the terminal's normal screen, after the
  // full-screen display has ended, with " ABORTED!" on its message row.
  const std::size_t displayEnd = t.output.rfind("\x1b[?1049l");
  const std::size_t aborted = t.output.rfind(" ABORTED!");
  ASSERT_NE(displayEnd, std::string::npos);
  ASSERT_NE(aborted, std::string::npos);
  EXPECT_GT(aborted, displayEnd);
  ::close(t.master);
}

const std::string kErrorLog =
    "----------  Mon 01 Jan 96, FD 2.20.mL\r\n"
    "! 12:00:02  Out of memory in message base\r\n"
    "+ 12:00:03  Done\r\n";

// A terminal that cannot place the cursor is run as in batch mode: nothing
// waits (the error line's pause goes on at once) and the last state of the
// screen follows as plain lines, without a control sequence.
TEST(Terminal, TypeThatCannotPlaceTheCursorGetsTheFinalScreenAsPlainLines) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    RunHarness h;
    h.writeFile("FD.LOG", kErrorLog);
    Terminal t = startOnTerminal(h, {}, TerminalKind{term});
    EXPECT_EQ(finish(t), kStatusCompleted) << term << t.output;
    EXPECT_EQ(t.output.find('\x1b'), std::string::npos) << term;
    for (const std::string& row :
         {glyphs("\xB3      Rejects:   0 Failed:   0       \xB3 Polling:   0"),
          std::string("Mon 01 Jan 96, ! 12:00:02  Out of memory in message base"),
          std::string("  Completed!")}) {
      EXPECT_NE(t.output.find(row), std::string::npos) << term << ": " << row;
    }
    EXPECT_NE(h.readFile("TALMOR.LOG").find("  ERROR: Out of memory"), std::string::npos);
    EXPECT_TRUE(linesAndEchoOn(t));
    ::close(t.master);
  }
}

// A terminal smaller than the window shows on its last row what it lacks
// and, at the error pause, the keys; grown to 80x25 in the middle of the
// pause it shows the whole window with the pause's own prompt at once.
TEST(Terminal, SmallTerminalNamesItsSizeAndTheKeysUntilItGrows) {
  RunHarness h;
  h.writeFile("FD.LOG", kErrorLog);
  Terminal t = startOnTerminal(h, {"/NB"}, TerminalKind{"xterm", 60, 20});
  // (The last cell of the terminal is sent on its own.)
  ASSERT_TRUE(waitFor(t, "Press a key: any goes on, P no pauses, B no beeps, Esc stop"))
      << t.output;
  // Row 20 is the notice's; the rows below are not shown.
  EXPECT_EQ(t.output.find("Successful Connects"), std::string::npos);
  EXPECT_EQ(t.output.find(" Press a key "), std::string::npos);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::ioctl(t.master, TIOCSWINSZ, &size), 0);
  EXPECT_TRUE(waitFor(t, " Press a key ")) << t.output;
  EXPECT_NE(t.output.find("Successful Connects"), std::string::npos);
  ASSERT_EQ(::write(t.master, "p", 1), 1);
  EXPECT_EQ(finish(t), kStatusCompleted);
  EXPECT_TRUE(linesAndEchoOn(t));
  ::close(t.master);
}

// The terminal modes that matter for a shell, as a new pseudo-terminal has
// them and as they are now on t's.
struct Modes {
  tcflag_t input, output, control, local;
  cc_t minimum, time;
  bool operator==(const Modes&) const = default;
};

Modes modesOf(int fd) {
  termios modes{};
  ::tcgetattr(fd, &modes);
  return {modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag,
          modes.c_cc[VMIN], modes.c_cc[VTIME]};
}

Modes newTerminalModes() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  const Modes modes = modesOf(slave);
  ::close(slave);
  ::close(master);
  return modes;
}

// A signal whose default action ends the program, while the window is
// shown: the terminal is given back first (its modes as before the run, the
// alternate screen left, the cursor shown), then the signal ends the
// program as it would have.
TEST(Terminal, SignalsThatEndTheProgramRestoreTheTerminalFirst) {
  const Modes before = newTerminalModes();
  for (const int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGABRT, SIGXCPU, SIGRTMIN + 3}) {
    SCOPED_TRACE(signal);
    RunHarness h;
    ASSERT_EQ(::mkfifo(h.path("FD.LOG").c_str(), 0600), 0);
    Terminal t = startOnTerminal(h, {"/NP", "/NB"});
    const int fifo = ::open(h.path("FD.LOG").c_str(), O_WRONLY);
    const std::string lines = "----------  Mon 01 Jan 96, FD 2.20.mL\r\n";
    ASSERT_EQ(::write(fifo, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_TRUE(waitFor(t, "\x1b[?1049h"));
    // Once the window is up, the program waits for more of the log with
    // the terminal in its own modes.
    bool waiting = false;
    for (int look = 0; look < kHangLimit && !waiting; ++look) {
      drain(t);
      std::ifstream in("/proc/" + std::to_string(t.pid) + "/wchan");
      std::string sleepingIn;
      in >> sleepingIn;
      waiting = sleepingIn.find("poll") != std::string::npos && !(modesOf(t.master) == before);
      if (!waiting) ::usleep(1000);
    }
    ASSERT_TRUE(waiting);
    ::kill(t.pid, signal);
    EXPECT_EQ(finish(t), -signal);
    ::close(fifo);
    EXPECT_TRUE(modesOf(t.master) == before);
    EXPECT_TRUE(linesAndEchoOn(t));
    // The last word to the terminal leaves the alternate screen and shows
    // the cursor.
    const std::size_t left = t.output.rfind("\x1b[?1049l");
    const std::size_t shown = t.output.rfind("\x1b[?25h");
    ASSERT_NE(left, std::string::npos);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_GT(left, t.output.rfind("\x1b[?1049h"));
    EXPECT_GT(shown, t.output.rfind("\x1b[?25l"));
    ::close(t.master);
  }
}

}  // namespace
}  // namespace talmor
