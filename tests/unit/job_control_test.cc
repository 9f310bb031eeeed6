// Job-control stops on the system's own host: a SIGCONT that comes before a
// stop has been acted on cancels it, at every point of the acting, so that
// the process never stops past a continue it has had (nobody would
// continue it again). Each case runs in a child process of its own process
// group (one the system does not drop stops for), with the signals raised
// at the exact points; the test watches whether the child stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "host/posix_host.h"
#include "runtime/runtime.h"
#include "tests/support/fake_host.h"

namespace {

struct Watched {
  bool exited = false;
  int status = -1;
  int stops = 0;  // how often the child stopped (it is continued each time)
};

// Runs `body` in a child in a process group of its own and watches it for
// five seconds at most; a child that stops is counted and continued.
Watched watch(const std::function<int(host::PosixHost&)>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    host::PosixHost h(0, nullptr);
    h.install_signal_handlers();
    ::_exit(body(h));
  }
  Watched w;
  for (int i = 0; child > 0 && i < 5000; ++i) {
    int status = 0;
    const pid_t r = ::waitpid(child, &status, WNOHANG | WUNTRACED);
    if (r == child && WIFSTOPPED(status)) {
      ++w.stops;
      ::kill(child, SIGCONT);
    } else if (r == child) {
      w.exited = WIFEXITED(status);
      w.status = w.exited ? WEXITSTATUS(status) : -1;
      return w;
    }
    ::usleep(1000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return w;
}

TEST(JobControl, AContinueBeforeTheStopIsActedOnCancelsIt) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    // Both noted before the program looks: there is nothing to act on.
    const Watched noted = watch([stop](host::PosixHost& h) {
      ::raise(stop);
      ::raise(SIGCONT);
      if (const int s = h.pending_suspend_signal(); s != 0) h.suspend_by_signal(s);
      return h.take_continued() ? 0 : 1;
    });
    EXPECT_TRUE(noted.exited && noted.status == 0) << sigabbrev_np(stop) << ": " << noted.status;
    EXPECT_EQ(noted.stops, 0) << sigabbrev_np(stop);

    // The continue while the stop is acted on, after it was taken.
    const Watched taken = watch([stop](host::PosixHost& h) {
      ::raise(stop);
      const int s = h.pending_suspend_signal();
      ::raise(SIGCONT);
      if (s != stop) return 1;
      h.suspend_by_signal(s);
      return 0;
    });
    EXPECT_EQ(taken.status, 0) << sigabbrev_np(stop);
    EXPECT_TRUE(taken.exited) << sigabbrev_np(stop);
    EXPECT_EQ(taken.stops, 0) << sigabbrev_np(stop);
  }
}

TEST(JobControl, AStopAfterAContinueStopsTheProcess) {
  // The continue first: the stop after it is acted on, and the process goes
  // on once continued; the handler is the program's again afterwards.
  const Watched w = watch([](host::PosixHost& h) {
    ::raise(SIGCONT);
    ::raise(SIGTSTP);
    const int s = h.pending_suspend_signal();
    if (s != SIGTSTP) return 1;
    h.suspend_by_signal(s);
    ::raise(SIGTSTP);
    return h.pending_suspend_signal() == SIGTSTP ? 0 : 2;
  });
  EXPECT_TRUE(w.exited && w.status == 0) << w.status;
  EXPECT_EQ(w.stops, 1);
}

// The action `signal` has now.
struct sigaction action_of(int signal) {
  struct sigaction now{};
  ::sigaction(signal, nullptr, &now);
  return now;
}

TEST(JobControl, WithoutATerminalTheStopsAreTheSystemsOwn) {
  // Caught only to give a terminal back first: a display to draw on, or a
  // keyboard whose modes the program takes.
  struct TerminalCase {
    bool display;
    bool keyboard;
    bool left_to_the_system;
  };
  const TerminalCase cases[] = {
      {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const TerminalCase& c : cases) {
    testing_support::FakeHost host;
    host.display = c.display;
    host.stdin_console = c.keyboard;
    runtime::Runtime rt(host);
    rt.start();
    EXPECT_EQ(host.stops_left_to_the_system, c.left_to_the_system) << c.display << c.keyboard;
  }
}

TEST(JobControl, StopsLeftToTheSystemAreAsTheProgramFoundThem) {
  // Their default (the system stops the process, and a continue sent after
  // the stop always wakes it), or ignored where they were; SIGCONT is still
  // noted, so that whatever the program holds is taken again.
  const Watched w = watch([](host::PosixHost& h) {
    h.restore_signal_handlers();
    ::signal(SIGTTOU, SIG_IGN);
    h.install_signal_handlers();
    h.leave_stops_to_the_system();
    if (action_of(SIGTSTP).sa_handler != SIG_DFL || action_of(SIGTTIN).sa_handler != SIG_DFL) return 1;
    if (action_of(SIGTTOU).sa_handler != SIG_IGN) return 2;
    if (action_of(SIGCONT).sa_handler == SIG_DFL) return 3;
    ::raise(SIGTSTP);  // stops here until the watcher continues it
    if (h.pending_suspend_signal() != 0 || !h.take_continued()) return 4;
    h.restore_signal_handlers();
    if (action_of(SIGTSTP).sa_handler != SIG_DFL || action_of(SIGCONT).sa_handler != SIG_DFL) return 5;
    return 0;
  });
  EXPECT_TRUE(w.exited && w.status == 0) << w.status;
  EXPECT_EQ(w.stops, 1);
}

}  // namespace
