// Standard streams, the display terminal and the keyboard.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/interrupted.h"
#include "host/posix_host.h"

namespace host {
namespace {

// Geometry assumed when a terminal does not tell its size.
constexpr TerminalSize kDefaultSize{80, 25};

bool names_utf8(const char* locale) {
  std::string s;
  for (const char* p = locale; *p != '\0'; ++p) s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
}

// Waits for `fd` to become readable; false on timeout or when a signal
// (one the program notes: no other one is caught) broke the wait.
bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

bool PosixHost::put_back_modes(int fd, const termios& modes) {
  // SIGTTOU is held off meanwhile, so that a program in the background can
  // still put back the modes it changed rather than be stopped or
  // interrupted for ever.
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  const bool held = ::sigprocmask(SIG_BLOCK, &ttou, &before) == 0;
  const int when = stopping() ? TCSANOW : TCSADRAIN;
  const int r = again_if_interrupted([&] { return ::tcsetattr(fd, when, &modes); });
  if (held) ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return r == 0;
}

long PosixHost::write_without_waiting(int fd, const char* bytes, std::size_t count) {
  // The descriptor's own flags are shared with whoever else holds the
  // terminal (the shell): set only for this one write, then put back.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1) return -1;
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) return -1;
  const ssize_t n = ::write(fd, bytes, count);
  const int write_errno = errno;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
  errno = write_errno;
  return n;
}

bool PosixHost::stdout_is_console() { return ::isatty(STDOUT_FILENO) == 1; }
bool PosixHost::stdin_is_console() { return ::isatty(STDIN_FILENO) == 1; }

Result<std::size_t> PosixHost::write_stdout(const char* bytes, std::size_t count) {
  // Once a stop signal has come, a reader that has stopped reading (a pager
  // waiting for its user) must not keep the program from ending: a pipe or
  // a terminal then gets only what it takes at once, and the write that the
  // signal broke off is not made again. A regular file never holds a write
  // up: it gets all it is owed, as the raw file does. A terminal that stops
  // a background writer would interrupt the write each time it is made
  // again: a job-control stop gives it up too, as nothing written.
  const bool held_writes = stopping() && read_may_wait(STDOUT_FILENO);
  const ssize_t n = again_if_interrupted(
      [&] {
        return held_writes ? write_without_waiting(STDOUT_FILENO, bytes, count) : ::write(STDOUT_FILENO, bytes, count);
      },
      [] { return suspend_noted() || stopping(); });
  if (n >= 0) return {static_cast<std::size_t>(n), Fault::none};
  if (errno == EINTR && suspend_noted()) return {0, Fault::none};
  return {0, Fault::io_error};
}

bool PosixHost::stderr_is_console() { return ::isatty(STDERR_FILENO) == 1; }

void PosixHost::write_all_stderr(std::string_view bytes) {
  // As standard output: once a stop signal has come, nothing that could wait.
  while (!bytes.empty() && !stopping()) {
    const ssize_t n = again_if_interrupted([&] { return ::write(STDERR_FILENO, bytes.data(), bytes.size()); },
                                           [] { return suspend_noted() || stopping(); });
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

Result<std::size_t> PosixHost::read_stdin(char* buffer, std::size_t count, bool* at_end) {
  *at_end = false;
  // A pipe with nothing in it must not hold the program up.
  if (!wait_readable(STDIN_FILENO, 0)) return {0, Fault::none};
  const ssize_t n = ::read(STDIN_FILENO, buffer, count);
  if (n > 0) return {static_cast<std::size_t>(n), Fault::none};
  if (n == 0) {
    *at_end = true;
    return {0, Fault::none};
  }
  // Interrupted (a signal to act on), or nothing after all: looked at again
  // at the next poll.
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return {0, Fault::none};
  *at_end = true;
  return {0, Fault::io_error};
}

// --- the display terminal ---------------------------------------------------

void PosixHost::open_display() {
  if (display_checked_) return;
  display_checked_ = true;
  if (::isatty(STDOUT_FILENO) == 1) {
    display_fd_ = STDOUT_FILENO;
    return;
  }
  // Standard output goes elsewhere: the screen is the controlling terminal,
  // when the process has one.
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (::isatty(fd) != 1) {
    ::close(fd);
    return;
  }
  display_fd_ = fd;
  display_owned_ = true;
}

bool PosixHost::display_present() {
  open_display();
  return display_fd_ >= 0;
}

TerminalSize PosixHost::display_size() {
  open_display();
  winsize ws{};
  if (display_fd_ < 0 || ::ioctl(display_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return kDefaultSize;
  }
  return {ws.ws_col, ws.ws_row};
}

bool PosixHost::display_utf8() {
  // The locale's character set as the C library would pick it, without
  // switching the program's own locale.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return names_utf8(value);
  }
  return false;
}

void PosixHost::display_write(std::string_view bytes) {
  open_display();
  if (display_fd_ < 0) return;
  while (!bytes.empty()) {
    // A terminal held by XOFF: a stop signal breaks the wait for good, and
    // from then on the terminal gets only what it can take at once. A
    // job-control stop is acted on with the frame dropped; the screen is
    // drawn whole when the program goes on.
    const ssize_t n = again_if_interrupted(
        [&] {
          return stopping() ? write_without_waiting(display_fd_, bytes.data(), bytes.size())
                            : ::write(display_fd_, bytes.data(), bytes.size());
        },
        suspend_noted);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !stopping()) {
      pollfd p{display_fd_, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0) continue;
    }
    return;  // a terminal that has gone away: nothing to be done
  }
}

// --- the keyboard -------------------------------------------------------------

void PosixHost::enter_keyboard_modes() {
  if (keyboard_modes_saved_ || ::isatty(STDIN_FILENO) != 1) return;
  termios t{};
  if (again_if_interrupted([&] { return ::tcgetattr(STDIN_FILENO, &t); }) != 0) return;
  const termios saved = t;
  // Keys one by one, not echoed; Ctrl-C, Ctrl-Z, Ctrl-S and Enter come as
  // the bytes the PC keyboard gives. Output processing stays as it was.
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  t.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // Not made again when interrupted: in the background the terminal answers
  // with SIGTTOU, which stops the program until it may take the terminal.
  if (again_if_interrupted([&] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &t); }) != 0) return;
  saved_keyboard_modes_ = saved;
  keyboard_modes_saved_ = true;
}

void PosixHost::restore_keyboard_modes() {
  if (!keyboard_modes_saved_) return;
  keyboard_modes_saved_ = false;
  put_back_modes(STDIN_FILENO, saved_keyboard_modes_);
}

std::size_t PosixHost::read_keyboard(char* buffer, std::size_t count) {
  // Looked at first even in raw mode (VMIN and VTIME of 0, where the read
  // returns at once): modes that someone else set meanwhile (the shell,
  // while the program was stopped) would make the read wait for a line.
  if (!wait_readable(STDIN_FILENO, 0)) return 0;
  const ssize_t n = ::read(STDIN_FILENO, buffer, count);
  // Interrupted (a signal to act on), or nothing after all: looked at again
  // at the next poll.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PosixHost::wait_keyboard(int timeout_ms) { return wait_readable(STDIN_FILENO, timeout_ms); }

void PosixHost::discard_keyboard_input() {
  if (::isatty(STDIN_FILENO) == 1) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace host
