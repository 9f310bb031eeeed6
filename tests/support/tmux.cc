#include "tests/support/tmux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include "host/interrupted.h"

namespace testing_support {
namespace {

struct Ran {
  int status = -1;
  std::string out;
};

// Runs a program with arguments (no shell), capturing its standard output.
Ran run_program(const std::vector<std::string>& argv) {
  // The output is read to its end before waitpid; the other way round, a child with more output
  // than the pipe holds would block and never exit.
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::unsetenv("TMUX");  // a test run from inside tmux starts its own server
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  Ran r;
  char buffer[4096];
  for (;;) {
    const ssize_t n = host::again_if_interrupted([&] { return ::read(fds[0], buffer, sizeof buffer); });
    if (n <= 0) break;
    r.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that could not be started gives 127 from the child, and one ended by a signal gives
  // -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A server of a test that was killed outlives it, and its process number
// comes round again on a busy machine: a name of the number alone would
// meet that server's session. The random part makes the name this test's.
std::string unique_socket() {
  static std::atomic<int> counter{0};
  static const unsigned long long nonce = (static_cast<unsigned long long>(std::random_device{}()) << 32) ^
                                          std::random_device{}();
  return "facetup-test-" + std::to_string(::getpid()) + "-" + std::to_string(nonce) + "-" +
         std::to_string(counter++);
}

}  // namespace

std::string print_command(std::string_view text) {
  // Split after its first character, the text is in no row of the command.
  const std::string first(text.substr(0, 1));
  const std::string rest(text.substr(std::min<std::size_t>(1, text.size())));
  return "printf '%s%s\\n' \"" + first + "\" \"" + rest + "\"";
}

bool tmux_available() { return run_program({"tmux", "-V"}).status == 0; }

// env -i drops the caller's environment, so prompt, locale and search path are the same wherever
// the tests run.
std::string TmuxSession::default_shell() {
  return "env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 PS1='$ ' sh";
}

TmuxSession::TmuxSession(int width, int height, const std::string& command) : socket_(unique_socket()) {
  const Ran r = run_program({"tmux", "-L", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "t", "-x",
                             std::to_string(width), "-y", std::to_string(height), command});
  if (r.status != 0) throw std::runtime_error("tmux new-session failed");
  // Keep the pane's last screen when its program ends.
  tmux({"set-option", "-t", "t", "remain-on-exit", "on"});
  // A line typed before the shell shows its prompt is echoed first, and
  // the prompt then stands in front of what the line's command prints.
  if (command == default_shell() &&
      !wait_until([&] {
        const std::vector<std::string> shown = lines();
        return !shown.empty() && shown[0] == "$";
      }, std::chrono::seconds(30)))
    throw std::runtime_error("the shell in tmux showed no prompt within 30 s");
}

// The detached server would outlive the test, so it is ended here along with whatever runs in its
// pane.
TmuxSession::~TmuxSession() { run_program({"tmux", "-L", socket_, "kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  // The exit status is dropped, so a failed tmux command shows only through its output, often an
  // empty string.
  return run_program(argv).out;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

// -l sends the text literally: "Enter" arrives as five letters, where send_keys would press the
// key.
void TmuxSession::type(std::string_view text) { tmux({"send-keys", "-t", "t", "-l", std::string(text)}); }

std::vector<std::string> TmuxSession::lines() { return split_lines(tmux({"capture-pane", "-p", "-t", "t"})); }

std::vector<std::string> TmuxSession::joined_lines() {
  std::vector<std::string> joined = split_lines(tmux({"capture-pane", "-p", "-J", "-t", "t"}));
  // (Joined, a line keeps its trailing blanks.)
  for (std::string& line : joined) line.erase(line.find_last_not_of(' ') + 1);
  return joined;
}

std::vector<std::string> TmuxSession::split_lines(const std::string& out) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      result.push_back(out.substr(start));
      break;
    }
    result.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::string TmuxSession::display(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", "t", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TmuxCursor TmuxSession::cursor() {
  const std::string s = display("#{cursor_x},#{cursor_y},#{cursor_flag}");
  TmuxCursor c;
  int visible = 0;
  if (std::sscanf(s.c_str(), "%d,%d,%d", &c.x, &c.y, &visible) == 3) c.visible = visible != 0;
  return c;
}

bool TmuxSession::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the clock, so the condition is tried at least once even with a limit of zero.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::wait_for_line(int y, std::string_view text, std::chrono::milliseconds limit) {
  return wait_until([&] {
    const std::vector<std::string> l = lines();
    // The whole line must equal the text. The size check covers a screen with fewer lines, while y
    // itself must not be negative.
    return static_cast<int>(l.size()) > y && l[static_cast<std::size_t>(y)] == text;
  }, limit);
}

}  // namespace testing_support
