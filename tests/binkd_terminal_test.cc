// binkd's statistics screen in a real terminal (tmux, TERM xterm-256color),
// over a log binkd wrote (the loopback fixture) read from a FIFO, so that
// the run waits in the middle of its reading: at 80x25 the live log rows
// show the last lines read, and at the end the rows are those of the .ASC
// screen of the same run; at 60x20 the last row is the small-terminal
// notice and the rows above it the window's top-left part, until the
// terminal grows to 80x25.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/small_terminal_notice.h"
#include "support/run_harness.h"
#include "support/tmux_session.h"
#include "support/whole_files.h"

namespace talmor {
namespace {

const std::string kFixture = std::string(TALMOR_SOURCE_DIR) + "/tests/fixtures/binkd/loopback.log";

std::vector<std::string> linesOf(const std::string& text, char end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t stop; (stop = text.find(end, at)) != std::string::npos; at = stop + 1) {
    lines.push_back(text.substr(at, stop - at));
  }
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The first `count` characters of UTF-8 text (all of it when shorter).
std::string firstCharacters(const std::string& utf8, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < utf8.size(); ++n) {
    ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
  }
  return utf8.substr(0, at);
}

std::string utf8Of(const std::string& cp437) {
  std::string utf8;
  for (const char c : cp437) appendCp437AsUtf8(utf8, static_cast<std::uint8_t>(c));
  return utf8;
}

// The run in a tmux session of its own, its log a FIFO that the test
// writes: the fixture's lines, then (finish()) the end of the log.
class WaitingRun {
 public:
  WaitingRun(RunHarness& h, int columns, int rows) : tmux_(h.directory) {
    EXPECT_EQ(::mkfifo(h.path("binkd.log").c_str(), 0600), 0);
    // The shell stays a moment after the program, holding the terminal
    // open (a pane whose last process has gone may lose its last output).
    started_ = tmux_.start("cd " + shellQuoted(h.directory) +
                               " && env -u TMUX TERM=xterm-256color LC_ALL=C.UTF-8 " + TALMOR_BINARY +
                               " --binkd /LOG=" + shellQuoted(h.path("binkd.log")) +
                               " /BBS=" + shellQuoted(h.directory + "/") + " /NP; sleep 1",
                           columns, rows);
    // The FIFO opens once the program has opened its end.
    for (int look = 0; started_ && fifo_ < 0 && look < 600; ++look) {
      fifo_ = ::open(h.path("binkd.log").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fifo_ < 0) ::usleep(100000);
    }
    if (fifo_ < 0) return;
    ::fcntl(fifo_, F_SETFL, 0);
    // The last line a moment after the others: the screen is brought up
    // to date after a line has been read (at most ~30 times a second),
    // not while the reading waits for more.
    const std::string log = readWholeFile(kFixture);
    const std::size_t last = log.rfind('\n', log.size() - 2) + 1;
    written_ = write(log.substr(0, last));
    ::usleep(300000);
    written_ = written_ && write(log.substr(last));
  }
  ~WaitingRun() {
    if (fifo_ >= 0) ::close(fifo_);
  }
  bool ready() const { return started_ && written_; }
  // One more line of the log.
  bool more(const std::string& line) { return write(line + "\n"); }
  // The end of the log: the run writes its outputs and ends.
  void finish() {
    ::close(fifo_);
    fifo_ = -1;
  }
  TmuxSession& tmux() { return tmux_; }
  std::vector<std::string> rows() { return linesOf(tmux_.capture(false, false), '\n'); }

 private:
  bool write(const std::string& bytes) {
    return ::write(fifo_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  TmuxSession tmux_;
  int fifo_ = -1;
  bool started_ = false;
  bool written_ = false;
};

// The fixture's last line, as the live log row shows it.
const std::string kLastLine = "! 25 Dec 14:28:44 [18002] got signal #15.";

TEST(BinkdTerminal, TheWindowAt80x25WhileReadingAndAtTheEnd) {
  ASSERT_EQ(std::system("tmux -V >/dev/null 2>&1"), 0)
      << "this test needs tmux (scripts/install-deps test installs it)";
  RunHarness h;
  WaitingRun run(h, 80, 25);
  ASSERT_TRUE(run.ready());
  ASSERT_TRUE(run.tmux().shows(kLastLine)) << run.tmux().capture(false, false);
  const std::vector<std::string> reading = run.rows();
  ASSERT_GE(reading.size(), 25u);
  EXPECT_NE(reading[0].find("Talmor Statistics Generator"), std::string::npos) << reading[0];
  // The last three lines read, from column 4 of rows 3-5.
  const std::vector<std::string> log = linesOf(readWholeFile(kFixture), '\n');
  ASSERT_GE(log.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string line = log[log.size() - 3 + i].substr(0, 74);
    const std::string row = reading[2 + i].substr(firstCharacters(reading[2 + i], 3).size());
    EXPECT_EQ(row.substr(0, line.size()), line) << reading[2 + i];
  }
  EXPECT_NE(reading[24].find("Processing Log..."), std::string::npos) << reading[24];
  EXPECT_NE(reading[24].find("/BINKD.LOG into "), std::string::npos) << reading[24];

  run.finish();
  ASSERT_TRUE(run.tmux().ended()) << run.tmux().capture(false, false);
  // The final screen on the terminal's normal screen, its title row the
  // last that names the program.
  const std::vector<std::string> lines = linesOf(run.tmux().capture(true, false), '\n');
  std::size_t top = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Talmor Statistics Generator") != std::string::npos) top = i;
  }
  ASSERT_LE(top + 25, lines.size()) << run.tmux().capture(true, false);
  EXPECT_NE(lines[top + 23].find("Completed!"), std::string::npos) << lines[top + 23];
  // The .ASC screen: the title in a box, row 23, an empty line, rows 6-22,
  // each its columns 2-79; the terminal's rows 7-22 hold them (row 6 is
  // the top of a box there and row 23 has no lines on either side).
  const std::vector<std::string> screen = linesOf(h.readFile("TALMOR.ASC"), '\n');
  ASSERT_EQ(screen.size(), 22u);
  const auto expectRow = [&](std::size_t row, const std::string& ascLine) {
    std::string text = ascLine;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    ASSERT_EQ(text.size(), 78u) << row;
    EXPECT_NE(lines[top + row - 1].find(utf8Of(text)), std::string::npos)
        << "row " << row << ":\n" << lines[top + row - 1] << "\n" << utf8Of(text);
  };
  for (std::size_t row = 7; row <= 22; ++row) expectRow(row, screen[row - 1]);
  EXPECT_NE(lines[top + 22].find("25 Dec 2026    14:28:31 \xE2\x94\x80\xE2\x94\x80 to \xE2\x94\x80\xE2\x94\x80 "
                                 "25 Dec 2026    14:28:44"),
            std::string::npos)
      << lines[top + 22];
  // The figures of the log, among them.
  EXPECT_NE(lines[top + 7].find("OK:               1        0      1"), std::string::npos)
      << lines[top + 7];
}

TEST(BinkdTerminal, At60x20TheNoticeOnTheLastRowUntilTheTerminalGrows) {
  ASSERT_EQ(std::system("tmux -V >/dev/null 2>&1"), 0)
      << "this test needs tmux (scripts/install-deps test installs it)";
  RunHarness wide;
  std::vector<std::string> whole;
  {
    WaitingRun run(wide, 80, 25);
    ASSERT_TRUE(run.ready());
    ASSERT_TRUE(run.tmux().shows(kLastLine)) << run.tmux().capture(false, false);
    whole = run.rows();
    run.finish();
    ASSERT_TRUE(run.tmux().ended());
  }
  ASSERT_GE(whole.size(), 25u);
  RunHarness h;
  WaitingRun run(h, 60, 20);
  ASSERT_TRUE(run.ready());
  const std::string notice = smallTerminalNotice(60, 20, AwaitedKey::None);
  ASSERT_FALSE(notice.empty());
  // (The last cell of the terminal is written on its own.)
  ASSERT_TRUE(run.tmux().shows(notice.substr(0, notice.size() - 1))) << run.tmux().capture(false, false);
  std::vector<std::string> rows = run.rows();
  ASSERT_GE(rows.size(), 20u);
  // Rows 1-19 are the top-left part of the window as it stands at 80x25,
  // once the last line read has come in.
  for (int look = 0; look < 600 && rows[4].find(kLastLine.substr(0, 40)) == std::string::npos; ++look) {
    ::usleep(100000);
    rows = run.rows();
  }
  // (Blanks at the ends of the rows may be cells the terminal never got.)
  const auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  for (std::size_t row = 0; row < 19; ++row) {
    EXPECT_EQ(trimmed(firstCharacters(rows[row], 60)), trimmed(firstCharacters(whole[row], 60)))
        << "row " << row + 1;
  }
  EXPECT_EQ(rows[19].substr(0, notice.size() - 1), notice.substr(0, notice.size() - 1));
  // Grown to 80x25 the whole window comes back, without the notice, once
  // a line has been read (while the reading waits, the screen stays).
  commandOutput("tmux -S " + shellQuoted(h.path("tmux.socket")) + " resize-window -t talmor -x 80 -y 25");
  ::usleep(300000);
  ASSERT_TRUE(run.more("  25 Dec 14:28:45 [18002] one more line"));
  ASSERT_TRUE(run.tmux().shows("Processing Log...")) << run.tmux().capture(false, false);
  rows = run.rows();
  ASSERT_GE(rows.size(), 25u);
  for (std::size_t row = 0; row < 25; ++row) {
    EXPECT_EQ(rows[row].find(notice.substr(0, 20)), std::string::npos) << "row " << row + 1;
  }
  EXPECT_NE(rows[24].find("Processing Log..."), std::string::npos);
  run.finish();
  EXPECT_TRUE(run.tmux().ended());
}

}  // namespace
}  // namespace talmor
