#include "platform/fatal_signals.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace talmor {
namespace {

enum class Ending { Raise, Fault, Terminate };

struct Case {
  const char* name;
  Ending ending;
  int signal;        // raised, or the one the fault gives
  bool armed;        // a restore is registered
  bool ignored;      // the signal is ignored before the handlers come
  int endedBy;       // the signal that ends the child; 0: it exits
};

// A read of a mapped page that lies past the end of its file: SIGBUS from
// the processor, which no sanitizer catches first.
void busFault() {
  char name[] = "/tmp/talmor-bus-XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) ::_exit(2);
  const volatile char* byte = static_cast<const volatile char*>(page);
  const char value = *byte;
  ::_exit(value == 0 ? 3 : 4);  // not reached
}

// Runs the case in a child on the slave side of a new pseudo-terminal,
// whose modes the child changes as the console does. Returns the raw wait
// status; `written` gets what reached the terminal.
int runChild(const Case& c, const termios& shellModes, int master, int slave,
             std::string& written) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Whatever the test program had: the default actions, no core files,
    // nothing on standard error.
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGUSR1,
                             SIGUSR2, SIGALRM}) {
      std::signal(signal, SIG_DFL);
    }
    if (c.ignored) std::signal(c.signal, SIG_IGN);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    installFatalSignalHandlers();
    termios own = shellModes;
    own.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    ::tcsetattr(slave, TCSANOW, &own);
    if (c.armed) setTerminalRestore(slave, slave, "\x1b[?1049l\x1b[?25h", shellModes);
    switch (c.ending) {
      case Ending::Raise:
        ::raise(c.signal);
        break;
      case Ending::Fault:
        busFault();
        break;
      case Ending::Terminate:
        std::terminate();
    }
    ::_exit(0);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  char buffer[256];
  const ssize_t n = ::read(master, buffer, sizeof buffer);
  if (n > 0) written.assign(buffer, static_cast<std::size_t>(n));
  return raw;
}

TEST(FatalSignals, TheTerminalIsRestoredThenTheSignalEndsTheProgram) {
  const Case cases[] = {
      {"SIGQUIT", Ending::Raise, SIGQUIT, true, false, SIGQUIT},
      {"SIGUSR1", Ending::Raise, SIGUSR1, true, false, SIGUSR1},
      {"SIGSEGV sent", Ending::Raise, SIGSEGV, true, false, SIGSEGV},
      {"SIGBUS of the processor", Ending::Fault, SIGBUS, true, false, SIGBUS},
      {"real-time signal", Ending::Raise, SIGRTMIN + 1, true, false, SIGRTMIN + 1},
      {"std::terminate", Ending::Terminate, SIGABRT, true, false, SIGABRT},
      {"nothing registered", Ending::Raise, SIGQUIT, false, false, SIGQUIT},
      {"ignored from the start", Ending::Raise, SIGUSR2, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    termios shellModes{};
    ASSERT_EQ(::tcgetattr(slave, &shellModes), 0);
    std::string written;
    const int raw = runChild(c, shellModes, master, slave, written);
    if (c.endedBy != 0) {
      ASSERT_TRUE(WIFSIGNALED(raw));
      EXPECT_EQ(WTERMSIG(raw), c.endedBy);
    } else {
      ASSERT_TRUE(WIFEXITED(raw));
      EXPECT_EQ(WEXITSTATUS(raw), 0);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    const bool restored = c.armed && c.endedBy != 0;
    EXPECT_EQ(written, restored ? "\x1b[?1049l\x1b[?25h" : "");
    EXPECT_EQ((after.c_lflag & (ECHO | ICANON)) == (shellModes.c_lflag & (ECHO | ICANON)),
              restored);
    ::close(slave);
    ::close(master);
  }
}

}  // namespace
}  // namespace talmor
