// A terminal for end-to-end tests: a detached tmux session on a private
// server, whose screen, cursor and keys the test reads and sends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Whether tmux can be run here (tests skip when it cannot).
bool tmux_available();

// A shell command that prints `text` and a new line without holding `text`
// itself: the command line as typed stays on the screen, wrapped wherever
// the length of a folder's path puts its rows, and is not to be taken for
// what the command prints. `text` stands within double quotes ("$?" is the
// last command's status).
std::string print_command(std::string_view text);

struct TmuxCursor {
  int x = -1;  // 0-based column
  int y = -1;  // 0-based line
  bool visible = false;
};

class TmuxSession {
 public:
  // A session of `width` x `height` running `command` through sh -c; by
  // default a plain shell with the prompt "$ " and a UTF-8 locale. The
  // server has a socket of its own and is killed with the session.
  explicit TmuxSession(int width = 80, int height = 25, const std::string& command = default_shell());
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static std::string default_shell();

  // Key names as tmux knows them: "Up", "Escape", "Enter", "C-c".
  void send_keys(const std::vector<std::string>& keys);
  // Text typed as it is.
  void type(std::string_view text);

  // The visible lines, trailing blanks removed by tmux.
  std::vector<std::string> lines();
  std::string line(int y) { return lines().at(static_cast<std::size_t>(y)); }
  // The same with each line that the terminal wrapped joined again.
  std::vector<std::string> joined_lines();
  TmuxCursor cursor();
  // A format of `display -p`, such as "#{pane_dead}".
  std::string display(const std::string& format);

  // Polls `condition` until it holds or `limit` passes.
  static bool wait_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  bool wait_for_line(int y, std::string_view text, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  // Runs tmux on this session's server; its standard output.
  std::string tmux(const std::vector<std::string>& args);

 private:
  static std::vector<std::string> split_lines(const std::string& out);
  std::string socket_;
};

}  // namespace testing_support
