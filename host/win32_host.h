// The host the program runs on under Windows: files through the Win32 file
// calls, the screen and the keyboard through the console.
//
// Every byte string the runtime hands over as a name is UTF-8; the host
// gives Windows its UTF-16 form.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host/host.h"
#include "host/win32_waiting_read.h"

namespace host {

class Win32Host : public Host {
 public:
  // argc and argv are not used: the words are taken from the command line
  // itself in UTF-16, so every name comes through whatever the code page.
  Win32Host(int argc, char** argv);
  ~Win32Host() override;

  Version system_version() override;
  std::vector<std::string> arguments() override;
  [[noreturn]] void exit_process(int status) override;
  void open_missing_standard_streams() override;
  void install_signal_handlers() override;
  void restore_signal_handlers() override;
  int pending_stop_signal() override;
  const volatile std::sig_atomic_t* stop_signal_flag() override;
  [[noreturn]] void end_by_signal(int signal) override;
  std::int64_t now_microseconds() override;

  Result<Handle> open_for_reading(const std::string& path) override;
  Result<Handle> open_for_writing(const std::string& path) override;
  Result<Handle> create_file(const std::string& path) override;
  Result<std::size_t> read(Handle h, char* buffer, std::size_t count) override;
  Result<std::size_t> write(Handle h, const char* bytes, std::size_t count) override;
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
  bool display_takes_calls() override { return true; }
  void display_cells(int row, int column, std::u32string_view glyphs) override;
  void display_clear() override;
  void display_cursor(int row, int column) override;
  void display_cursor_shown(bool shown) override;
  void display_bell() override;
  void enter_keyboard_modes() override;
  void restore_keyboard_modes() override;
  std::size_t read_keyboard(char* buffer, std::size_t count) override;
  bool wait_keyboard(int timeout_ms) override;
  void discard_keyboard_input() override;
  bool keyboard_gives_strokes() override;
  std::size_t read_key_strokes(KeyStroke* strokes, std::size_t count) override;

 protected:
  // Allocates a disk file's clusters up to `size` bytes, beyond its end too
  // (a size below the file's length frees what lies beyond it). The unit
  // tests grant it where the system lacks the call (wine), so that the
  // window path of the raw file runs on this host under test too.
  virtual bool allocate(void* file, std::uint64_t size);
  // The bytes free to this user on the disk that holds a disk file.
  virtual std::uint64_t free_room_for(void* file);

 private:
  // Windows handles are kept in a table; the runtime sees their places.
  // (void* is the system's HANDLE.)
  Handle keep(void* handle);
  void* handle_of(Handle h) const;
  void open_display();
  // The console cell of the screen's row and column.
  bool cell_origin(int row, int column, short* x, short* y);
  static bool stopping();

  std::vector<std::string> arguments_;
  std::vector<void*> handles_;
  // Console input handles opened by name and switched to raw mode, with
  // the modes they had.
  std::map<Handle, unsigned long> saved_device_modes_;
  // The handles opened for reading that are no disk file, each read on a
  // thread of its own; `console` when it is the console's keyboard.
  struct Waiting {
    std::unique_ptr<win32::WaitingRead> read;
    bool console = false;
  };
  std::map<Handle, Waiting> waiting_reads_;
  // The display: the console screen buffer standard output is, or the
  // process's console opened for it.
  void* display_ = nullptr;
  bool display_owned_ = false;
  bool display_checked_ = false;
  short window_left_ = 0;
  short window_top_ = 0;
  bool cursor_info_saved_ = false;
  unsigned long saved_cursor_size_ = 25;
  bool saved_cursor_visible_ = true;
  // Keyboard mode saved before it was changed.
  bool keyboard_mode_saved_ = false;
  unsigned long saved_keyboard_mode_ = 0;
};

}  // namespace host
