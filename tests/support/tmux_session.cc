/*
 * Drives a private tmux server by shell commands that all begin with command_, which names the
 * socket and configuration file. The constructor only writes the configuration; start brings up
 * the server and the session named talmor, which the other methods address.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace talmor {

std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

TmuxSession::TmuxSession(const std::string& directory)
    : command_("tmux -u -S " + shellQuoted(directory + "/tmux.socket") + " -f " +
               shellQuoted(directory + "/tmux.conf")) {
  // remain-on-exit keeps the pane after the program ends, so that capture() still works and
  // ended() can ask for pane_dead. Without the status line the program gets all the rows.
  std::ofstream(directory + "/tmux.conf") << "set -g remain-on-exit on\nset -g status off\n";
}

TmuxSession::~TmuxSession() { commandOutput(command_ + " kill-server 2>/dev/null"); }

bool TmuxSession::start(const std::string& program, int columns, int rows) {
  return std::system((command_ + " new-session -d -x " + std::to_string(columns) + " -y " +
                      std::to_string(rows) + " -s talmor " + shellQuoted(program))
                         .c_str()) == 0;
}

std::string TmuxSession::capture(bool history, bool colours) {
  // -N keeps blanks at line ends, and -S - starts at the beginning of the history.
  return commandOutput(command_ + " capture-pane -p -N -t talmor" + (colours ? " -e" : "") +
                       (history ? " -S -" : ""));
}

// The shell splits the text at blanks, so "Down Enter" sends two keys.
void TmuxSession::keys(const std::string& keys) {
  commandOutput(command_ + " send-keys -t talmor " + keys);
}

bool TmuxSession::ended() {
  // 600 looks 0.1 seconds apart make the minute.
  for (int look = 0; look < 600; ++look) {
    if (commandOutput(command_ + " display-message -p -t talmor '#{pane_dead}'") == "1\n") return true;
    ::usleep(100000);
  }
  return false;
}

bool TmuxSession::shows(const std::string& text) {
  for (int look = 0; look < 600; ++look) {
    // Taken without colours, since SGR sequences inside the text would break the match.
    if (capture(false, false).find(text) != std::string::npos) return true;
    ::usleep(100000);
  }
  return false;
}

}  // namespace talmor
