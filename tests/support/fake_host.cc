#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

host::Result<host::Handle> FakeHost::open_for_reading(const std::string& p) {
  if (on_open_read)
    if (auto r = on_open_read(p)) return *r;
  return PosixHost::open_for_reading(p);
}

host::Result<host::Handle> FakeHost::open_for_writing(const std::string& p) {
  if (on_open_write)
    if (auto r = on_open_write(p)) return *r;
  return PosixHost::open_for_writing(p);
}

host::Result<host::Handle> FakeHost::create_file(const std::string& p) {
  if (on_create)
    if (auto r = on_create(p)) return *r;
  return PosixHost::create_file(p);
}

host::Result<std::size_t> FakeHost::read(host::Handle h, char* buffer, std::size_t count) {
  if (on_read)
    if (auto r = on_read(h, count)) return *r;
  return PosixHost::read(h, buffer, count);
}

host::Result<std::size_t> FakeHost::write(host::Handle h, const char* bytes, std::size_t count) {
  write_sizes.push_back(count);
  if (on_write)
    if (auto r = on_write(h, std::string_view(bytes, count))) return *r;
  return PosixHost::write(h, bytes, count);
}

bool FakeHost::set_room_aside(host::Handle h, std::uint64_t offset, std::size_t count) {
  room_asked_at.push_back(offset);
  if (on_set_room_aside)
    if (auto r = on_set_room_aside(h, offset, count)) return *r;
  return PosixHost::set_room_aside(h, offset, count);
}

void FakeHost::give_back_room(host::Handle h) {
  ++room_given_back;
  PosixHost::give_back_room(h);
}

host::Fault FakeHost::close(host::Handle h) {
  if (on_close)
    if (auto r = on_close(h)) {
      PosixHost::close(h);
      return *r;
    }
  return PosixHost::close(h);
}

bool FakeHost::is_character_device(host::Handle h) {
  if (on_is_character_device)
    if (auto r = on_is_character_device(h)) return *r;
  return PosixHost::is_character_device(h);
}

host::Fault FakeHost::set_raw_mode(host::Handle h) {
  if (on_set_raw_mode)
    if (auto r = on_set_raw_mode(h)) return *r;
  return PosixHost::set_raw_mode(h);
}

host::Result<std::string> FakeHost::current_directory() {
  if (on_current_directory)
    if (auto r = on_current_directory()) return *r;
  return PosixHost::current_directory();
}

host::Result<std::size_t> FakeHost::write_stdout(const char* bytes, std::size_t count) {
  stdout_bytes.append(bytes, count);
  return {count, host::Fault::none};
}

host::Result<std::size_t> FakeHost::read_stdin(char* buffer, std::size_t count, bool* at_end) {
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

bool FakeHost::wait_keyboard(int) {
  ++key_waits;
  return !keyboard.empty();
}

}  // namespace testing_support
