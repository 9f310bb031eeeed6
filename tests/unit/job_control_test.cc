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

}  // namespace
