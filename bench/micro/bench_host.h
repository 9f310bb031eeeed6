// A host for micro-benchmarks: the POSIX host with the scene file served from
// memory, the raw file and standard output thrown away, and a display that
// takes frames without drawing them, so only the program's own work is timed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/native_host.h"

namespace bench {

// Thrown where the real host would end the process.
struct ProgramEnded {
  int status = 0;
};

// Runs the measured part of a benchmark. Should the program end in it (an
// error), the benchmark is skipped with the exit status, and this is false.
template <class F>
bool run_measured(benchmark::State& state, F&& body) {
  try {
    body();
  } catch (const ProgramEnded& ended) {
    state.SkipWithError(("the program ended with status " + std::to_string(ended.status)).c_str());
    return false;
  }
  return true;
}

class BenchHost : public host::NativeHost {
 public:
  // `scene` is what every file opened for reading holds; with `terminal`
  // standard output is a console and the display is present.
  BenchHost(std::string_view scene, bool terminal);

  std::uint64_t display_bytes = 0;
  std::uint64_t display_frames = 0;

  std::vector<std::string> arguments() override { return {}; }
  [[noreturn]] void exit_process(int status) override { throw ProgramEnded{status}; }
  void install_signal_handlers() override {}
  void restore_signal_handlers() override {}
  int pending_stop_signal() override { return 0; }

  host::Result<host::Handle> open_for_reading(const std::string& path) override;
  host::Result<host::Handle> open_for_writing(const std::string& path) override;
  host::Result<host::Handle> create_file(const std::string& path) override;
  host::Result<std::size_t> read(host::Handle h, char* buffer, std::size_t count) override;
  host::Result<std::size_t> write(host::Handle h, const char* bytes, std::size_t count) override;
  host::Fault truncate(host::Handle) override { return host::Fault::none; }
  host::Fault close(host::Handle) override { return host::Fault::none; }
  bool is_character_device(host::Handle) override { return false; }
  host::Fault set_raw_mode(host::Handle) override { return host::Fault::none; }
  std::optional<host::FileId> identity(host::Handle h) override;
  std::optional<host::FileId> identity_of_path(const std::string&) override { return std::nullopt; }
  host::Result<std::string> current_directory(char) override { return {"/bench"}; }
  host::Result<std::string> match_existing(const std::string& wanted, bool) override { return {wanted}; }

  bool stdout_is_console() override { return terminal_; }
  bool stdin_is_console() override { return false; }
  bool stderr_is_console() override { return false; }
  host::Result<std::size_t> write_stdout(const char*, std::size_t count) override { return {count}; }
  host::Result<std::size_t> read_stdin(char*, std::size_t, bool* at_end) override;

  bool display_present() override { return terminal_; }
  host::TerminalSize display_size() override { return {80, 25}; }
  bool display_utf8() override { return true; }
  void display_write(std::string_view bytes) override;
  void enter_keyboard_modes() override {}
  void restore_keyboard_modes() override {}
  std::size_t read_keyboard(char*, std::size_t) override { return 0; }
  bool wait_keyboard(int) override { return false; }
  void discard_keyboard_input() override {}

 private:
  std::string_view scene_;
  std::size_t scene_position_ = 0;
  bool terminal_;
};

}  // namespace bench
