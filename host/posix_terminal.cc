// Standard streams, the display terminal and the keyboard.
#include <unistd.h>

#include <cerrno>

#include "host/posix_host.h"

namespace host {

bool PosixHost::stdout_is_console() { return ::isatty(STDOUT_FILENO) == 1; }
bool PosixHost::stdin_is_console() { return ::isatty(STDIN_FILENO) == 1; }

Result<std::size_t> PosixHost::write_stdout(const char* bytes, std::size_t count) {
  for (;;) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, count);
    if (n >= 0) return {static_cast<std::size_t>(n), Fault::none};
    if (errno != EINTR) return {0, Fault::io_error};
  }
}

// Placeholder bodies; filled in with the console.
Result<std::size_t> PosixHost::read_stdin(char*, std::size_t, bool* at_end) {
  *at_end = true;
  return {0, Fault::none};
}
bool PosixHost::display_present() { return false; }
TerminalSize PosixHost::display_size() { return {80, 25}; }
bool PosixHost::display_utf8() { return true; }
void PosixHost::display_write(std::string_view) {}
void PosixHost::enter_keyboard_modes() {}
void PosixHost::restore_keyboard_modes() {}
std::size_t PosixHost::read_keyboard(char*, std::size_t) { return 0; }
bool PosixHost::wait_keyboard(int) { return false; }
void PosixHost::discard_keyboard_input() {}
void PosixHost::open_display() {}

}  // namespace host
