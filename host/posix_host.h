// The host the program runs on: Linux (any POSIX system with termios).
#pragma once

#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>

#include <map>
#include <vector>

#include "host/host.h"

namespace host {

// fstat, made again when interrupted; false when it fails.
bool status_of(int fd, struct stat* st);

class PosixHost : public Host {
 public:
  PosixHost(int argc, char** argv);
  ~PosixHost() override;

  Version system_version() override;
  std::vector<std::string> arguments() override;
  [[noreturn]] void exit_process(int status) override;
  void open_missing_standard_streams() override;
  void install_signal_handlers() override;
  void restore_signal_handlers() override;
  int pending_stop_signal() override;
  int pending_suspend_signal() override;
  bool take_continued() override;
  const volatile std::sig_atomic_t* stop_signal_flag() override;
  void suspend_by_signal(int signal) override;
  void leave_stops_to_the_system() override;
  [[noreturn]] void end_by_signal(int signal) override;
  std::int64_t now_microseconds() override;

  Result<Handle> open_for_reading(const std::string& path) override;
  Result<Handle> open_for_writing(const std::string& path) override;
  Result<Handle> create_file(const std::string& path) override;
  Result<std::size_t> read(Handle h, char* buffer, std::size_t count) override;
  Result<std::size_t> write(Handle h, const char* bytes, std::size_t count) override;
  Result<std::size_t> write_pieces(Handle h, const std::string_view* pieces, std::size_t count) override;
  bool take_room_for_pieces(std::size_t count, std::size_t bytes) override;
  Fault truncate(Handle h) override;
  bool set_room_aside(Handle h, std::uint64_t offset, std::size_t count) override;
  bool give_back_room(Handle h) override;
  Fault close(Handle h) override;
  bool is_character_device(Handle h) override;
  bool read_may_wait(Handle h) override;
  Fault set_raw_mode(Handle h) override;
  std::optional<FileId> identity(Handle h) override;
  std::optional<FileId> identity_of_path(const std::string& path) override;
  std::optional<FileId> stdin_identity() override;
  std::optional<FileId> stdout_identity() override;
  char current_drive() override;
  bool drive_present(char drive) override;
  std::string drive_root(char drive) override;
  Result<std::string> current_directory(char drive) override;
  Result<std::string> match_existing(const std::string& wanted, bool creating) override;
  Failure last_failure() override;
  void forget_failure() override;

  bool stdout_is_console() override;
  bool stdin_is_console() override;
  bool stderr_is_console() override;
  void write_all_stderr(std::string_view bytes) override;
  Result<std::size_t> write_stdout(const char* bytes, std::size_t count) override;
  Result<std::size_t> read_stdin(char* buffer, std::size_t count, bool* at_end) override;

  bool display_present() override;
  TerminalSize display_size() override;
  bool display_utf8() override;
  void display_write(std::string_view bytes) override;
  void enter_keyboard_modes() override;
  void restore_keyboard_modes() override;
  std::size_t read_keyboard(char* buffer, std::size_t count) override;
  bool wait_keyboard(int timeout_ms) override;
  void discard_keyboard_input() override;

 private:
  void open_display();
  // Whether a stop signal has ever arrived: from then on the program is
  // ending, and a blocked write must give up rather than wait.
  static bool stopping();
  // Whether a job-control stop waits to be acted on: a write that it broke
  // off is not made again (it might be broken off for ever).
  static bool suspend_noted();
  // One write that takes what `fd` can take now and never waits for more
  // (-1 with EAGAIN when it can take nothing): once a stop signal has come.
  static long write_without_waiting(int fd, const char* bytes, std::size_t count);
  // Puts a terminal's modes back, made again when interrupted; after a stop
  // signal without waiting for held output to drain.
  static bool put_back_modes(int fd, const termios& modes);

  int argc_ = 0;
  char** argv_ = nullptr;
  // The display: standard output, or the controlling terminal opened for it.
  int display_fd_ = -1;
  bool display_owned_ = false;
  bool display_checked_ = false;
  // Keyboard modes saved before they were changed.
  bool keyboard_modes_saved_ = false;
  termios saved_keyboard_modes_{};
  // Terminals opened by name and switched to raw mode, with the modes they
  // had; put back when the handle is closed.
  std::map<Handle, termios> saved_device_modes_;
  // The pieces of write_pieces, kept so that their room is allocated once.
  std::unique_ptr<iovec[]> pieces_;
  std::size_t pieces_room_ = 0;
};

}  // namespace host
