// Process control: version, arguments, exit, signals, clock.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>
#include <vector>

#include "host/posix_host.h"

namespace host {
namespace {

// Signal handlers only note what arrived; the program acts on it at its next
// safe point.
// Nonzero while any note below waits to be taken.
volatile std::sig_atomic_t g_noted = 0;
// The first signal that ends the program, not yet acted on.
volatile std::sig_atomic_t g_stop_signal = 0;
// Set with the first signal that ends the program and never cleared.
volatile std::sig_atomic_t g_stopping = 0;
// A job-control stop (SIGTSTP, SIGTTIN, SIGTTOU) not yet acted on.
volatile std::sig_atomic_t g_suspend_signal = 0;
// SIGCONT came: the terminal may have been someone else's meanwhile.
volatile std::sig_atomic_t g_continued = 0;
// How many SIGCONTs came, so that one that comes while a stop is being
// acted on can be told from the one before it.
volatile std::sig_atomic_t g_continues = 0;

extern "C" void note_stop_signal(int signal) {
  if (g_stop_signal == 0) g_stop_signal = signal;
  g_stopping = 1;
  g_noted = 1;
}

// SIGPIPE and SIGXFSZ that the program's own write brought on are that
// write's failure (it returns EPIPE or EFBIG); sent from outside, they end
// the program like any other.
extern "C" void note_signal_unless_own(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid()) return;
  note_stop_signal(signal);
}

extern "C" void note_suspend_signal(int signal) {
  g_suspend_signal = signal;
  g_noted = 1;
}

// A continue that comes before the stop noted was acted on cancels it: the
// process was never stopped, and nobody would continue it again. (The two
// handlers hold each other off, so neither note is made half.)
extern "C" void note_continued(int) {
  g_suspend_signal = 0;
  g_continues = g_continues + 1;
  g_continued = 1;
  g_noted = 1;
}

// Every signal whose default is to end the process and that a program can
// catch, apart from those that report a fault of the program itself (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT): a handler that only
// notes them would return into the faulting instruction.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                  SIGPIPE, SIGXFSZ,   SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL,
#ifdef SIGPWR
                                  SIGPWR,
#endif
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};
constexpr int kSuspendSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct Saved {
  int signal;
  struct sigaction action;
};
std::vector<Saved> g_saved;

bool is_own_write_signal(int signal) { return signal == SIGPIPE || signal == SIGXFSZ; }

// Installs `handler` for `signal` unless the signal was ignored when the
// program started (nohup, a background job of a shell without job control):
// then it stays ignored. SIGPIPE and SIGXFSZ are then ignored all the same,
// so that failing writes still come back as faults.
void take_over(int signal, void (*handler)(int), void (*info_handler)(int, siginfo_t*, void*),
               const sigset_t* held_off = nullptr) {
  struct sigaction old{};
  if (sigaction(signal, nullptr, &old) != 0) return;
  if (old.sa_handler == SIG_IGN && (old.sa_flags & SA_SIGINFO) == 0) return;
  struct sigaction sa{};
  if (held_off != nullptr) {
    sa.sa_mask = *held_off;
  } else {
    sigemptyset(&sa.sa_mask);
  }
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and looks
  if (info_handler != nullptr) {
    sa.sa_sigaction = info_handler;
    sa.sa_flags |= SA_SIGINFO;
  } else {
    sa.sa_handler = handler;
  }
  if (sigaction(signal, &sa, nullptr) == 0) g_saved.push_back({signal, old});
}

void set_action(int signal, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, old);
}

void unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The job-control stops and SIGCONT.
sigset_t job_control_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSuspendSignals) sigaddset(&set, s);
  sigaddset(&set, SIGCONT);
  return set;
}

// The SIGCONTs counted when the stop being acted on was taken.
std::sig_atomic_t g_continues_when_taken = 0;

bool g_installed = false;

}  // namespace

// Nothing is allocated here: the program's first allocation comes once its
// failure can be reported as "Out of memory".
PosixHost::PosixHost(int argc, char** argv) : argc_(argc), argv_(argv) {}

PosixHost::~PosixHost() {
  if (display_owned_) ::close(display_fd_);
}

// The program was written for a system of version 2.10 or later; this host
// offers everything those versions did, sharing and lock reports included.
Version PosixHost::system_version() { return Version{5, 0}; }

std::vector<std::string> PosixHost::arguments() {
  std::vector<std::string> words;
  for (int i = 1; i < argc_; ++i) words.emplace_back(argv_[i]);
  return words;
}

void PosixHost::exit_process(int status) { ::_exit(status); }

void PosixHost::open_missing_standard_streams() {
  // A closed standard stream would be taken by the next file opened: the
  // scene read as keys, progress rows written into the raw file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Descriptors are given lowest first: `opened` is `fd`, the ones below
    // being open. Should /dev/null be missing, nothing can take the place.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void PosixHost::install_signal_handlers() {
  if (g_installed) return;
  g_installed = true;
  g_saved.reserve(std::size(kEndingSignals) + std::size(kSuspendSignals) + 1 + (SIGRTMAX - SIGRTMIN + 1));
  for (const int s : kEndingSignals) {
    if (is_own_write_signal(s)) {
      take_over(s, nullptr, note_signal_unless_own);
    } else {
      take_over(s, note_stop_signal, nullptr);
    }
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) take_over(s, note_stop_signal, nullptr);
  const sigset_t job_control = job_control_signals();
  for (const int s : kSuspendSignals) take_over(s, note_suspend_signal, nullptr, &job_control);
  take_over(SIGCONT, note_continued, nullptr, &job_control);
}

void PosixHost::restore_signal_handlers() {
  if (!g_installed) return;
  g_installed = false;
  for (const Saved& s : g_saved) sigaction(s.signal, &s.action, nullptr);
  g_saved.clear();
}

bool PosixHost::stopping() { return g_stopping != 0; }
bool PosixHost::suspend_noted() { return g_suspend_signal != 0; }

int PosixHost::pending_stop_signal() {
  // The flag first: a note made after this is seen at the next look.
  g_noted = 0;
  const int s = g_stop_signal;
  g_stop_signal = 0;
  return s;
}

int PosixHost::pending_suspend_signal() {
  // Taken with the count of continues as one: a SIGCONT after this is one
  // that suspend_by_signal must not stop the process past.
  const sigset_t job_control = job_control_signals();
  sigset_t before;
  const bool held = sigprocmask(SIG_BLOCK, &job_control, &before) == 0;
  const int s = g_suspend_signal;
  g_suspend_signal = 0;
  g_continues_when_taken = g_continues;
  if (held) sigprocmask(SIG_SETMASK, &before, nullptr);
  return s;
}

bool PosixHost::take_continued() {
  const bool c = g_continued != 0;
  g_continued = 0;
  return c;
}

const volatile std::sig_atomic_t* PosixHost::stop_signal_flag() { return &g_noted; }

void PosixHost::suspend_by_signal(int signal) {
  // The default action stops the process; it comes back once continued (at
  // once where the system discards the stop, as for an orphaned process
  // group). The stop is sent while held off, and only then is the count of
  // continues looked at: a SIGCONT before the look is counted, and one after
  // it throws the held stop away (the system does so for a stop pending when
  // a continue comes). Either way the process never stops past a continue
  // it has had. What is left: one sent in the instant between the last
  // system call before the stop is sent (raise's own) and the stop, not yet
  // taken, is thrown away by the stop; the process then stays stopped until
  // continued again. Without a terminal, the stops are the system's from
  // start-up on (leave_stops_to_the_system), and not even that is left.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t before;
  if (sigprocmask(SIG_BLOCK, &only, &before) != 0) return;
  struct sigaction mine{};
  set_action(signal, SIG_DFL, &mine);
  ::raise(signal);
  // Ignoring a signal discards it where it is pending.
  if (g_continues != g_continues_when_taken) set_action(signal, SIG_IGN);
  sigset_t unblocked = before;
  sigdelset(&unblocked, signal);
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  sigaction(signal, &mine, nullptr);
}

void PosixHost::leave_stops_to_the_system() {
  for (auto it = g_saved.begin(); it != g_saved.end();) {
    const bool stop = std::find(std::begin(kSuspendSignals), std::end(kSuspendSignals), it->signal) !=
                      std::end(kSuspendSignals);
    if (stop && sigaction(it->signal, &it->action, nullptr) == 0) {
      it = g_saved.erase(it);
    } else {
      ++it;
    }
  }
}

void PosixHost::end_by_signal(int signal) {
  set_action(signal, SIG_DFL);
  unblock(signal);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal was somehow held off
}

std::int64_t PosixHost::now_microseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace host
