// Stop signals sent to a conversion running in a terminal (tmux). The scene
// is a named pipe the test writes, so the conversion is held at a known
// point when the signal comes. The program must close the raw file with
// everything written so far, give the terminal back its modes and cursor,
// and end by that same signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

// Generous: the suite may run on a loaded machine, and waiting costs
// nothing when the program is quick.
constexpr std::chrono::milliseconds kPatience{20000};
using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TmuxSession;

std::string triangles(int from, int to, std::string* raw) {
  std::string pov;
  for (int i = from; i <= to; ++i) {
    const std::string n = std::to_string(i);
    pov += "triangle { <" + n + " 0 0>, <0 " + n + " 0>, <0 0 " + n + ">\r\n}\r\n";
    *raw += n + " 0 0    0 " + n + " 0    0 0 " + n + "    \r\n";
  }
  return pov;
}

std::string count_row(int n) {
  const std::string digits = std::to_string(n);
  return std::string(11 - digits.size(), ' ') + digits + " triangles processed.";
}

std::size_t complete_lines(const std::string& raw) {
  std::size_t n = 0;
  for (std::size_t at = raw.find("\r\n"); at != std::string::npos; at = raw.find("\r\n", at + 2)) ++n;
  return n;
}

// The process below `ancestor` that runs the facetup binary, or 0.
pid_t facetup_below(pid_t ancestor) {
  std::ifstream in("/proc/" + std::to_string(ancestor) + "/task/" + std::to_string(ancestor) + "/children");
  for (pid_t child = 0; in >> child;) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == fs::path(FACETUP_BINARY)) return child;
    if (const pid_t found = facetup_below(child); found != 0) return found;
  }
  return 0;
}

// The write end of the named pipe, once the program has opened it to read.
int open_pipe_for_writing(const fs::path& p) {
  int fd = -1;
  TmuxSession::wait_until([&] {
    fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0;
  }, kPatience);
  if (fd >= 0) ::fcntl(fd, F_SETFL, 0);  // blocking from here on
  return fd;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class SignalInTerminalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!testing_support::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    // The program may stop before it has read all the test writes.
    ::signal(SIGPIPE, SIG_IGN);
    term_ = std::make_unique<TmuxSession>(80, 25);
    ASSERT_TRUE(TmuxSession::wait_until([&] { return term_->line(0) == "$"; }, kPatience)) << "no shell prompt";
  }

  std::string screen() {
    std::string all;
    for (const std::string& l : term_->lines()) all += l + "\n";
    return all;
  }

  // Whether the shell has noted the terminal's modes after the run: the file
  // is there as soon as the shell opens it, its line only once stty wrote it.
  bool modes_noted_after() {
    std::error_code ec;
    return fs::file_size(dir_ / "after", ec) > 0 && !ec;
  }

  // Types `command` (which runs the program on scene.pov in the test's
  // folder), gives it 30 triangles through the named pipe scene.pov and
  // waits until they are shown: the program is then held, waiting for more.
  // Returns the program's process id and leaves the pipe's write end and
  // the raw file's expected bytes in `pipe` and `raw`.
  pid_t start_held(const std::string& command, int& pipe, std::string& raw) {
    const fs::path scene = dir_ / "scene.pov";
    EXPECT_EQ(::mkfifo(scene.c_str(), 0600), 0);
    term_->type(command);
    pipe = open_pipe_for_writing(scene);
    if (pipe < 0) return 0;
    raw = "PART\r\n";
    if (!write_all(pipe, "//  **  Name of Morrowdraft object: Part\r\n" + triangles(1, 30, &raw))) return 0;
    if (!term_->wait_for_line(2, count_row(30), kPatience)) return 0;
    return facetup_below(static_cast<pid_t>(std::stol(term_->display("#{pane_pid}"))));
  }

  std::unique_ptr<TmuxSession> term_;
  TempDir dir_;
};

TEST_P(SignalInTerminalTest, ClosesTheRawFileRestoresTheTerminalAndEndsBySignal) {
  const int sig = GetParam();
  const std::string title = term_->display("#{pane_title}");
  // The shell notes the terminal's modes before and after the run. It is
  // bash, which goes on after a program that SIGINT ended when the signal
  // was not its own (an interactive sh would drop the rest of the line).
  int pipe = -1;
  std::string raw;
  const pid_t facetup =
      start_held("bash -c 'ulimit -c 0; cd " + dir_.path().string() + " && stty -g > before && " + FACETUP_BINARY +
                     " scene; echo rc=$?; stty -g > after'\n",
                 pipe, raw);
  // Held at the end of what the pipe gave it: the keyboard in its raw
  // modes, the cursor hidden.
  ASSERT_GT(facetup, 0) << screen();
  EXPECT_FALSE(term_->cursor().visible);
  {
    const int tty = ::open(term_->display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    ASSERT_EQ(::tcgetattr(tty, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u) << "the keyboard modes are on while converting";
    ::close(tty);
  }

  ASSERT_EQ(::kill(facetup, sig), 0);
  // More of the scene: the program goes on reading, notices the signal and stops.
  write_all(pipe, triangles(31, 60, &raw));
  ::close(pipe);

  ASSERT_TRUE(TmuxSession::wait_until([&] { return modes_noted_after(); }, kPatience)) << screen();
  EXPECT_NE(screen().find("rc=" + std::to_string(128 + sig)), std::string::npos) << screen();
  EXPECT_EQ(read_file(dir_ / "after"), read_file(dir_ / "before")) << "terminal modes";
  EXPECT_TRUE(term_->cursor().visible);
  EXPECT_EQ(term_->display("#{pane_title}"), title);
  // The progress rows stay on the screen.
  EXPECT_EQ(term_->line(0), "FACETUP: Processing SCENE.pov as SCENE.raw");
  EXPECT_EQ(term_->line(1), "Converting Object :PART");

  // Everything written before the signal: a prefix of the whole output
  // holding at least the 30 triangles shown.
  const std::string kept = read_file(dir_ / "SCENE.raw");
  EXPECT_EQ(kept, raw.substr(0, kept.size()));
  EXPECT_GE(complete_lines(kept), 31u);
}

// SIGQUIT as Ctrl-\\ would send it with standard input redirected (the
// keyboard is then not in raw mode); its core dump is switched off.
INSTANTIATE_TEST_SUITE_P(StopSignals, SignalInTerminalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& p) { return "SIG" + std::string(sigabbrev_np(p.param)); });

bool stopped(pid_t pid) {
  // The state follows the command name in parentheses.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close + 1, 3, " T ") == 0;
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0; }

// Job control: the program stopped by SIGTSTP from an interactive shell
// (sh, which keeps the terminal as the stopped program left it), then
// brought back with `fg`.
class SuspendTest : public SignalInTerminalTest {
 protected:
  termios modes() {
    const int tty = ::open(term_->display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    termios t{};
    ::tcgetattr(tty, &t);
    ::close(tty);
    return t;
  }
  static bool raw(const termios& t) { return (t.c_lflag & (ECHO | ICANON)) == 0; }

  // Runs the conversion on a named pipe and holds it after 30 triangles.
  void start() {
    shell_modes_ = modes();
    ASSERT_FALSE(raw(shell_modes_));
    term_->type("cd " + dir_.path().string() + "\n");
    facetup_ = start_held(std::string(FACETUP_BINARY) + " scene\n", pipe_, raw_);
    ASSERT_GT(facetup_, 0) << screen();
  }

  // SIGTSTP while the program waits for more of the scene: the terminal is
  // the shell's again while the program is stopped.
  void suspend() {
    ASSERT_EQ(::kill(facetup_, SIGTSTP), 0);
    ASSERT_TRUE(TmuxSession::wait_until([&] { return stopped(facetup_); }, kPatience)) << screen();
    ASSERT_TRUE(TmuxSession::wait_until([&] { return term_->cursor().visible; }, kPatience)) << "cursor hidden";
    const termios t = modes();
    EXPECT_EQ(t.c_lflag, shell_modes_.c_lflag) << "keyboard modes while stopped";
    EXPECT_EQ(t.c_iflag, shell_modes_.c_iflag) << "keyboard modes while stopped";
  }

  std::string rc() {
    term_->type("echo rc=$?\n");
    std::string found;
    // The status, behind the shell's prompt if the line was typed before
    // the prompt came; the line as typed holds no digit after "rc=".
    TmuxSession::wait_until([&] {
      const std::string all = screen();
      std::size_t at = all.rfind("rc=");
      while (at != std::string::npos && !(at + 3 < all.size() && std::isdigit(static_cast<unsigned char>(all[at + 3]))))
        at = at == 0 ? std::string::npos : all.rfind("rc=", at - 1);
      if (at == std::string::npos) return false;
      found = all.substr(at, all.find('\n', at) - at);
      return true;
    }, kPatience);
    return found;
  }

  termios shell_modes_{};
  int pipe_ = -1;
  pid_t facetup_ = 0;
  std::string raw_;
};

TEST_F(SuspendTest, StopsGivingTheTerminalBackAndGoesOnAfterFg) {
  start();
  // A change of the terminal's size is no concern of the run.
  ASSERT_EQ(::kill(facetup_, SIGWINCH), 0);
  suspend();
  term_->type("fg\n");
  // Taken again: keys one by one, the cursor hidden, the screen drawn anew
  // from what the program shows (the shell's lines gone).
  ASSERT_TRUE(TmuxSession::wait_until([&] { return !stopped(facetup_) && !term_->cursor().visible; }, kPatience))
      << screen();
  EXPECT_TRUE(TmuxSession::wait_until([&] { return raw(modes()); }, kPatience)) << "keyboard modes after fg";
  ASSERT_TRUE(write_all(pipe_, triangles(31, 60, &raw_)));
  ASSERT_TRUE(term_->wait_for_line(2, count_row(60), kPatience)) << screen();
  EXPECT_EQ(term_->line(0), "FACETUP: Processing SCENE.pov as SCENE.raw");
  EXPECT_EQ(term_->line(1), "Converting Object :PART");
  for (int y = 3; y < 25; ++y) EXPECT_EQ(term_->line(y), "") << screen();
  // Not held in a read of the terminal: the rest of the scene goes through.
  ASSERT_TRUE(write_all(pipe_, triangles(61, 90, &raw_)));
  ::close(pipe_);
  ASSERT_TRUE(TmuxSession::wait_until([&] { return gone(facetup_); }, kPatience)) << screen();
  EXPECT_EQ(rc(), "rc=0");
  EXPECT_TRUE(read_file(dir_ / "SCENE.raw") == raw_);
  EXPECT_EQ(modes().c_lflag, shell_modes_.c_lflag);
  EXPECT_TRUE(term_->cursor().visible);
}

TEST_F(SuspendTest, AStopSignalWhileStoppedEndsTheRunWhenItGoesOn) {
  start();
  suspend();
  ASSERT_EQ(::kill(facetup_, SIGTERM), 0);
  term_->type("fg\n");
  ASSERT_TRUE(TmuxSession::wait_until([&] { return gone(facetup_); }, kPatience)) << screen();
  ::close(pipe_);
  EXPECT_EQ(rc(), "rc=143") << screen();
  EXPECT_EQ(modes().c_lflag, shell_modes_.c_lflag);
  EXPECT_TRUE(term_->cursor().visible);
  const std::string kept = read_file(dir_ / "SCENE.raw");
  EXPECT_EQ(kept, raw_.substr(0, kept.size()));
  EXPECT_GE(complete_lines(kept), 31u);
}

TEST_F(SignalInTerminalTest, AStopSignalEndsTheRunWhileCtrlSHoldsTheScreen) {
  // Standard input redirected: the terminal keeps its modes, and Ctrl-S
  // holds its output, so the program's next frame waits. (The shell's
  // report of the signal would wait too: it goes elsewhere.)
  int pipe = -1;
  std::string raw;
  const pid_t facetup = start_held("bash -c 'cd " + dir_.path().string() + " && stty -g > before && " +
                                       FACETUP_BINARY + " scene < /dev/null; echo $? > rc; stty -g > after' 2> /dev/null\n",
                                   pipe, raw);
  ASSERT_GT(facetup, 0) << screen();
  term_->send_keys({"C-s"});
  ASSERT_TRUE(write_all(pipe, triangles(31, 60, &raw)));
  testing_support::wait_until_blocked_in(facetup, "wait_woken");

  ASSERT_EQ(::kill(facetup, SIGTERM), 0);
  ::close(pipe);
  ASSERT_TRUE(TmuxSession::wait_until([&] { return modes_noted_after(); }, kPatience)) << "still held";
  EXPECT_EQ(read_file(dir_ / "rc"), "143\n");
  EXPECT_EQ(read_file(dir_ / "after"), read_file(dir_ / "before")) << "terminal modes";
  const std::string kept = read_file(dir_ / "SCENE.raw");
  EXPECT_EQ(kept, raw.substr(0, kept.size()));
  EXPECT_GE(complete_lines(kept), 31u);
  term_->send_keys({"C-q"});
}

}  // namespace

// Standard streams closed by the shell while the run has a terminal: the
// screen goes to the terminal still open, and no file takes a stream's place.
// The parameter is the stream closed, or 3 for all three.
class ClosedStreamInTerminalTest : public SignalInTerminalTest {
 protected:
  static std::string closing(int stream) {
    return stream == 3 ? "<&- >&- 2>&-" : (stream == 0 ? "" : std::to_string(stream)) + (stream == 0 ? "<&-" : ">&-");
  }
};

TEST_P(ClosedStreamInTerminalTest, ConvertsTheWholeSceneAndGivesTheTerminalBack) {
  std::string raw = "PART\r\n";
  testing_support::write_file(dir_ / "scene.pov", "//  **  Name of Morrowdraft object: Part\r\n" + triangles(1, 5000, &raw));
  term_->type("bash -c 'cd " + dir_.path().string() + " && stty -g > before && " + FACETUP_BINARY + " scene " +
              closing(GetParam()) + "; echo $? > rc; stty -g > after'\n");
  ASSERT_TRUE(TmuxSession::wait_until([&] { return modes_noted_after(); }, kPatience)) << screen();
  EXPECT_EQ(read_file(dir_ / "rc"), "0\n");
  const std::string kept = read_file(dir_ / "SCENE.raw");
  EXPECT_TRUE(kept == raw) << kept.size() << " bytes of " << raw.size();
  EXPECT_EQ(read_file(dir_ / "after"), read_file(dir_ / "before")) << "terminal modes";
  EXPECT_TRUE(term_->cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamInTerminalTest, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == 3 ? "All" : p.param == 0 ? "Input" : p.param == 1 ? "Output" : "Error");
                         });
