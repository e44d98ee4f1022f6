// TmuxSession: a tmux server of a test's own (its socket and configuration
// in the test's directory) with one session running a shell command in a
// terminal of a given size, for the tests that look at the program in a
// real terminal. The server is killed when the object goes.
#pragma once

#include <string>

namespace talmor {

// Runs a shell command; its standard output.
std::string commandOutput(const std::string& command);
// The text in single quotes for a shell (the text holds no quote).
std::string shellQuoted(const std::string& text);

class TmuxSession {
 public:
  // The server's files go into `directory`.
  explicit TmuxSession(const std::string& directory);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the session: `program` run by the shell in a terminal of
  // `columns` x `rows`, which stays when it has ended. False when tmux
  // could not start it.
  bool start(const std::string& program, int columns, int rows);
  // The visible lines (with `colours`, their SGR sequences as tmux gives
  // them), or with `history` the lines scrolled off above them too.
  std::string capture(bool history = false, bool colours = true);
  void keys(const std::string& keys);
  // Whether the program has ended, waiting up to a minute.
  bool ended();
  // Waits until the terminal shows `text` (true) or a minute has passed.
  bool shows(const std::string& text);

 private:
  std::string command_;
};

}  // namespace talmor
