#include "platform/terminal_console.h"

// The screen's own names come before curses, whose macros are kept out.
#include "platform/text_screen.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fatal_signals.h"
#include "platform/frame_diff.h"
#include "platform/key_reader.h"
#include "platform/screen_print.h"
#include "platform/signals.h"
#include "platform/small_terminal_notice.h"
#include "platform/ticker.h"

namespace talmor {
namespace {

constexpr std::int64_t kMillisecond = 1000000;
// At most ~30 refreshes a second while the log is read.
constexpr std::int64_t kFrameInterval = 33 * kMillisecond;
// The keyboard is looked at no more often than this.
constexpr std::int64_t kKeyInterval = 5 * kMillisecond;
// The notice of a small terminal: light grey on black, shown reversed.
constexpr int kNoticeAttribute = 7;

// Nanoseconds of the coarse monotonic clock: read without a system call,
// precise to a few milliseconds, which is all the throttles need.
std::int64_t now() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The wide characters work only in a UTF-8 locale; without one the
// terminal is taken to understand UTF-8 anyway.
void chooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// The bytes that leave the full-screen mode as endwin does: plain
// attributes, the cursor shown, the alternate screen left; for an ending
// by a signal. Padding ("$<5>") is dropped: nothing waits there.
std::string leavingSequence() {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    const char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) continue;
    for (const char* at = text; *at != '\0'; ++at) {
      if (at[0] == '$' && at[1] == '<') {
        const char* end = std::strchr(at, '>');
        if (end != nullptr) {
          at = end;
          continue;
        }
      }
      bytes.push_back(*at);
    }
  }
  return bytes;
}

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(TextScreen& screen) : screen_(screen) {}
  ~TerminalConsole() override { finish(); }

  int pollKeyNow() override;
  int waitKey() override { return awaitKey(AwaitedKey::Any); }
  int waitPauseKey() override { return awaitKey(AwaitedKey::Pause); }
  void bell() override;
  void messageLine(std::string_view, MessageStream) override {}
  void notice(std::string_view text) override { notices_.emplace_back(text); }
  void finish() override;
  bool interactive() const override { return true; }

 private:
  enum class State { Idle, Drawing, Failed, Finished };

  bool start();
  void setUpColours();
  int awaitKey(AwaitedKey awaited);
  void draw();
  void drawNotice(const std::string& notice);
  void resize();
  void send(int row, int column, std::uint8_t character, std::uint8_t attribute);

  TextScreen& screen_;
  State state_ = State::Idle;
  SCREEN* terminal_ = nullptr;
  KeyReader keys_{STDIN_FILENO};
  FrameDiff diff_;
  std::uint64_t drawnChanges_ = 0;
  bool redraw_ = true;
  std::int64_t nextFrame_ = 0;
  std::int64_t nextKeyLook_ = 0;
  // Raised every key interval: most polls then need no clock read.
  Ticker ticker_{std::chrono::nanoseconds(kKeyInterval)};
  bool brightColours_ = false;
  std::array<attr_t, 256> attributes_{};
  std::array<short, 256> pairs_{};
  std::vector<std::string> notices_;
  // What a wait expects now, for the notice of a terminal too small to
  // show the prompt row; the notice last sent (empty: none shown).
  AwaitedKey awaited_ = AwaitedKey::None;
  std::string noticeShown_;
};

bool TerminalConsole::start() {
  if (state_ == State::Drawing) return true;
  if (state_ != State::Idle) return false;
  chooseUtf8Locale();
  termios shellModes{};
  const bool haveShellModes = ::tcgetattr(STDIN_FILENO, &shellModes) == 0;
  terminal_ = newterm(nullptr, stdout, stdin);
  if (terminal_ == nullptr) {
    state_ = State::Failed;
    return false;
  }
  // From here on any other ending (a signal, std::terminate) gives the
  // terminal back first.
  if (haveShellModes) {
    setTerminalRestore(STDOUT_FILENO, STDIN_FILENO, leavingSequence(), shellModes);
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);
  curs_set(0);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // Keys are read here, not by curses: make sure the terminal neither
  // echoes nor waits for whole lines, and keep that as the program's mode.
  termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  setUpColours();
  state_ = State::Drawing;
  redraw_ = true;
  diff_.invalidate();
  return true;
}

// Every attribute byte gets its curses attributes and colour pair: 16
// foregrounds by colour when the terminal has them, else the bright ones as
// bold; without colours, backgrounds show as reverse.
void TerminalConsole::setUpColours() {
  enum { Mono, Eight, Sixteen } mode = Mono;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      mode = Sixteen;
    } else if (COLOR_PAIRS >= 64) {
      mode = Eight;
      assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    }
  }
  brightColours_ = mode == Sixteen;
  for (int attribute = 0; attribute < 256; ++attribute) {
    const int foreground = attribute & 15;
    const int background = (attribute >> 4) & 7;
    attr_t flags = (attribute & 128) != 0 ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (mode) {
      case Sixteen: {
        pair = static_cast<short>(1 + foreground * 8 + background);
        const int ink = ansiColourOf(foreground & 7) + (foreground & 8);
        init_pair(pair, static_cast<short>(ink),
                  static_cast<short>(ansiColourOf(background)));
        break;
      }
      case Eight:
        pair = static_cast<short>((foreground & 7) * 8 + background);
        if (pair != 0) {
          init_pair(pair, static_cast<short>(ansiColourOf(foreground & 7)),
                    static_cast<short>(ansiColourOf(background)));
        }
        if ((foreground & 8) != 0) flags |= A_BOLD;
        break;
      case Mono:
        if (background != 0) flags |= A_REVERSE;
        if ((foreground & 8) != 0) flags |= A_BOLD;
        break;
    }
    attributes_[attribute] = flags;
    pairs_[attribute] = pair;
  }
}

void TerminalConsole::send(int row, int column, std::uint8_t character,
                           std::uint8_t attribute) {
  const wchar_t glyph[2] = {static_cast<wchar_t>(cp437Glyph(character)), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, attributes_[attribute], pairs_[attribute], nullptr);
  // The last cell of the terminal cannot be written without the cursor
  // leaving it; curses still puts it in place and says ERR.
  mvwadd_wch(stdscr, row - 1, column - 1, &cell);
}

void TerminalConsole::resize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  werase(stdscr);
  clearok(curscr, TRUE);
  diff_.invalidate();
  noticeShown_.clear();
  redraw_ = true;
}

// A terminal smaller than the window shows the rows above its last one and
// on that row, in reverse video, what it lacks and what is awaited.
void TerminalConsole::drawNotice(const std::string& notice) {
  if (notice == noticeShown_) return;
  noticeShown_ = notice;
  if (notice.empty()) return;
  std::string line = notice;
  line.resize(static_cast<std::size_t>(COLS), ' ');
  // The last cell of the terminal cannot be written without the cursor
  // leaving it; curses still puts it in place and says ERR.
  mvwaddnstr(stdscr, LINES - 1, 0, line.c_str(), COLS);
  mvwchgat(stdscr, LINES - 1, 0, COLS, attributes_[kNoticeAttribute] | A_REVERSE,
           pairs_[kNoticeAttribute], nullptr);
}

void TerminalConsole::draw() {
  if (!start()) return;
  if (takeResize()) resize();
  screen_.flushDeferred();
  const bool small = needsSizeNotice(COLS, LINES);
  const std::string notice =
      small ? smallTerminalNotice(COLS, LINES, awaited_) : std::string();
  if (!redraw_ && notice == noticeShown_ && screen_.changes() == drawnChanges_) {
    return;
  }
  drawnChanges_ = screen_.changes();
  redraw_ = false;
  // The notice row takes the terminal's last row from the window.
  const int rows = small ? LINES - 1 : LINES;
  diff_.update(screen_, rows, COLS,
               [this](int row, int column, std::uint8_t character,
                      std::uint8_t attribute) {
                 send(row, column, character, attribute);
               });
  drawNotice(notice);
  wnoutrefresh(stdscr);
  doupdate();
}

int TerminalConsole::pollKeyNow() {
  if (stopRequested()) return kEscape;
  // Neither a frame nor a look at the keys is due before the next tick.
  if (!ticker_.due()) return kNoKey;
  const std::int64_t time = now();
  if (time >= nextFrame_) {
    nextFrame_ = time + kFrameInterval;
    draw();
  }
  if (time < nextKeyLook_ || state_ != State::Drawing) return kNoKey;
  nextKeyLook_ = time + kKeyInterval;
  return keys_.poll();
}

int TerminalConsole::awaitKey(AwaitedKey awaited) {
  BlockedSignals blocked;
  awaited_ = awaited;
  int key = kNoKey;
  while (key == kNoKey) {
    if (stopRequested()) {
      key = kEscape;
    } else {
      // A change of size interrupts the wait: the display is drawn anew
      // for the new size, the notice shown or taken away.
      draw();
      key = state_ != State::Drawing ? kPlainKey  // no terminal to ask
                                     : keys_.wait(blocked.waitMask());
    }
  }
  awaited_ = AwaitedKey::None;
  return key;
}

void TerminalConsole::bell() {
  if (state_ == State::Drawing) {
    beep();
    return;
  }
  std::fputc('\a', stdout);
  std::fflush(stdout);
}

void TerminalConsole::finish() {
  if (state_ == State::Finished) return;
  int columns = TextScreen::kColumns;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    columns = size.ws_col;
  }
  if (state_ == State::Drawing) {
    draw();
    curs_set(1);
    endwin();
    clearTerminalRestore();
    delscreen(terminal_);
    terminal_ = nullptr;
  }
  state_ = State::Finished;
  const std::string text = printedScreen(screen_, columns, brightColours_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  for (const std::string& line : notices_) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

}  // namespace

std::unique_ptr<Console> makeTerminalConsole(TextScreen& screen) {
  return std::make_unique<TerminalConsole>(screen);
}

}  // namespace talmor
