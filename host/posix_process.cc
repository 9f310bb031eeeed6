// Process control: version, arguments, exit, signals, clock.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "host/posix_host.h"

namespace host {
namespace {

// Signal handlers only note what arrived; the program acts on it at its next
// safe point.
volatile std::sig_atomic_t g_stop_signal = 0;
// Set with the first stop signal and never cleared.
volatile std::sig_atomic_t g_stopping = 0;

extern "C" void note_stop_signal(int signal) {
  if (g_stop_signal == 0) g_stop_signal = signal;
  g_stopping = 1;
}

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction g_saved[3];
struct sigaction g_saved_pipe;
struct sigaction g_saved_xfsz;
bool g_installed = false;

void ignore(int signal, struct sigaction* saved) {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, saved);
}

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

void PosixHost::install_signal_handlers() {
  if (g_installed) return;
  g_installed = true;
  ignore(SIGPIPE, &g_saved_pipe);
  ignore(SIGXFSZ, &g_saved_xfsz);
  for (int i = 0; i < 3; ++i) {
    struct sigaction sa{};
    sa.sa_handler = note_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and looks
    sigaction(kStopSignals[i], &sa, &g_saved[i]);
  }
}

void PosixHost::restore_signal_handlers() {
  if (!g_installed) return;
  g_installed = false;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &g_saved[i], nullptr);
  sigaction(SIGPIPE, &g_saved_pipe, nullptr);
  sigaction(SIGXFSZ, &g_saved_xfsz, nullptr);
}

bool PosixHost::stopping() { return g_stopping != 0; }

int PosixHost::pending_stop_signal() {
  const int s = g_stop_signal;
  g_stop_signal = 0;
  return s;
}

const volatile std::sig_atomic_t* PosixHost::stop_signal_flag() { return &g_stop_signal; }

void PosixHost::end_by_signal(int signal) {
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal was somehow held off
}

std::int64_t PosixHost::now_microseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace host
