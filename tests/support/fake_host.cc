/*
 * Stands between the program under test and the real host. A file call first notes what the test
 * wants to count, then asks the test's hook, and reaches NativeHost only when the hook is unset or
 * returns nothing. Standard streams, keyboard and drawing calls never leave memory: input is taken
 * from strings the test fills, output is gathered for it to read. Stop signals can be timed by
 * counting looks, which stop_at_look or suspend_at_look must arm first.
 */
#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstring>

#include "host/letter_case.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testing_support {

// A refusal from the hook goes through injected(), which keeps its fault so that last_failure()
// reports it until forget_failure() is called.
host::Result<host::Handle> FakeHost::open_for_reading(const std::string& p) {
  if (on_open_read)
    if (auto r = on_open_read(p)) return injected(*r);
  return host::NativeHost::open_for_reading(p);
}

host::Result<host::Handle> FakeHost::open_for_writing(const std::string& p) {
  if (on_open_write)
    if (auto r = on_open_write(p)) return injected(*r);
  return host::NativeHost::open_for_writing(p);
}

host::Result<host::Handle> FakeHost::create_file(const std::string& p) {
  if (on_create)
    if (auto r = on_create(p)) return injected(*r);
  return host::NativeHost::create_file(p);
}

host::Result<std::size_t> FakeHost::read(host::Handle h, char* buffer, std::size_t count) {
  // The clock moves before the hook runs, so a read answered by on_read costs its wait too, and
  // the hook is shown the count already capped by read_most.
  if (clock_us) *clock_us += read_wait_us;
  if (read_most != 0) count = std::min(count, read_most);
  if (on_read)
    if (auto r = on_read(h, count)) return *r;
  return host::NativeHost::read(h, buffer, count);
}

host::Result<std::size_t> FakeHost::write(host::Handle h, const char* bytes, std::size_t count) {
  // Noted before the hook: a write that is made to fail counts too, with the size asked for, not
  // the size taken.
  write_sizes.push_back(count);
  if (on_write)
    if (auto r = on_write(h, std::string_view(bytes, count))) return *r;
  return host::NativeHost::write(h, bytes, count);
}

bool FakeHost::set_room_aside(host::Handle h, std::uint64_t offset, std::size_t count) {
  room_asked_at.push_back(offset);
  std::optional<bool> answer;
  if (on_set_room_aside) answer = on_set_room_aside(h, offset, count);
  if (!answer) answer = host::NativeHost::set_room_aside(h, offset, count);
  if (*answer) room_set_aside_at.push_back(offset);
  return *answer;
}

bool FakeHost::give_back_room(host::Handle h) {
  ++room_given_back;
  if (on_give_back_room)
    if (auto r = on_give_back_room(h)) return *r;
  return host::NativeHost::give_back_room(h);
}

host::Fault FakeHost::close(host::Handle h) {
  if (on_close)
    if (auto r = on_close(h)) {
      // The real handle is closed even when a fault is reported in its place; otherwise each
      // injected failure would leave a file open.
      host::NativeHost::close(h);
      return *r;
    }
  return host::NativeHost::close(h);
}

bool FakeHost::is_character_device(host::Handle h) {
  if (on_is_character_device)
    if (auto r = on_is_character_device(h)) return *r;
  return host::NativeHost::is_character_device(h);
}

host::Fault FakeHost::set_raw_mode(host::Handle h) {
  if (on_set_raw_mode)
    if (auto r = on_set_raw_mode(h)) return *r;
  return host::NativeHost::set_raw_mode(h);
}

#if defined(_WIN32)
bool FakeHost::allocate(void* file, std::uint64_t bytes) {
  allocations.push_back(bytes);
  if (allocation_refused) return false;
  return host::NativeHost::allocate(file, bytes) || ::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED;
}

std::uint64_t FakeHost::free_room_for(void* file) {
  return free_room ? *free_room : host::NativeHost::free_room_for(file);
}
#endif

void FakeHost::work_in(const std::filesystem::path& dir) {
  // The path is captured by value, as the hook outlives the caller's `dir`. It answers for
  // whichever drive is asked about, unless on_drive_directory answers first.
  on_current_directory = [path = dir.generic_string()]() -> std::optional<host::Result<std::string>> {
    return host::Result<std::string>{path, host::Fault::none};
  };
  if (const std::string root = dir.root_name().string(); root.size() == 2 && root[1] == ':')
    drive = host::upper_letter(root[0]);
}

// `look` must be at least 1: a nonzero look_of_stop_ is what makes pending_stop_signal() count,
// and with 0 it would hand out the note below as signal 1.
void FakeHost::stop_at_look(int look, int signal) {
  look_of_stop_ = look;
  signal_at_look_ = signal;
  suspends_at_look_ = false;
  looks = 0;
  stop_signal = 1;  // noted: the next look comes here
}

void FakeHost::suspend_at_look(int look, int signal) {
  stop_at_look(look, signal);
  // Set after the call, which clears it.
  suspends_at_look_ = true;
}

// With `look` 3, the first two looks return 0 and leave the note standing; the third clears both
// note and count, then returns the signal or moves it to suspend_signal. Later looks are not
// counted.
int FakeHost::stop_signal_at_look() {
  // The note stays for the next look, until the signal is taken.
  if (++looks < look_of_stop_) return 0;
  look_of_stop_ = 0;
  stop_signal = 0;
  if (!suspends_at_look_) return signal_at_look_;
  suspend_signal = signal_at_look_;  // taken next, in the same look
  return 0;
}

bool FakeHost::drive_present(char d) {
  if (!drives) return host::NativeHost::drive_present(d);
  return d != '\0' && drives->find(d) != std::string::npos;
}

std::string FakeHost::drive_root(char d) {
  if (!drives) return host::NativeHost::drive_root(d);
  return lettered_roots ? std::string{d, ':'} : std::string();
}

host::Result<std::string> FakeHost::current_directory(char d) {
  if (on_drive_directory)
    if (auto r = on_drive_directory(d)) return *r;
  if (on_current_directory)
    if (auto r = on_current_directory()) return *r;
  return host::NativeHost::current_directory(d);
}

host::Result<std::size_t> FakeHost::write_stdout(const char* bytes, std::size_t count) {
  stdout_bytes.append(bytes, count);
  if (after_stdout_write) after_stdout_write();
  return {count, host::Fault::none};
}

host::Result<std::size_t> FakeHost::read_stdin(char* buffer, std::size_t count, bool* at_end) {
  // stdin_pos_ never passes the end, so a test may append to stdin_bytes between reads but must
  // not shorten it below what was read. The end is told by a read that finds nothing, not along
  // with the last bytes.
  const std::size_t n = std::min(count, stdin_bytes.size() - stdin_pos_);
  std::memcpy(buffer, stdin_bytes.data() + stdin_pos_, n);
  stdin_pos_ += n;
  *at_end = n == 0 && stdin_ends;
  return {n, host::Fault::none};
}

std::size_t FakeHost::read_keyboard(char* buffer, std::size_t count) {
  const std::size_t n = std::min(count, keyboard.size());
  std::memcpy(buffer, keyboard.data(), n);
  keyboard.erase(0, n);
  return n;
}

bool FakeHost::wait_keyboard(int timeout_ms) {
  ++key_waits;
  // The hook runs before the check, so keys it types are found by this same wait. No time is spent
  // here, whatever the timeout.
  if (on_wait_keyboard) on_wait_keyboard(timeout_ms);
  return !keyboard.empty() || !strokes.empty();
}

std::size_t FakeHost::read_key_strokes(host::KeyStroke* out, std::size_t count) {
  const std::size_t n = std::min(count, strokes.size());
  std::copy_n(strokes.begin(), n, out);
  strokes.erase(strokes.begin(), strokes.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void FakeHost::display_cells(int row, int column, std::u32string_view glyphs) {
  std::string call = "cells " + std::to_string(row) + " " + std::to_string(column) + " ";
  for (char32_t c : glyphs) {
    if (c < 0x80) {
      call += static_cast<char>(c);
    } else if (c < 0x800) {
      call += static_cast<char>(0xC0 | (c >> 6));
      call += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
      call += static_cast<char>(0xE0 | (c >> 12));
      call += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      call += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  display_calls.push_back(std::move(call));
}

}  // namespace testing_support
