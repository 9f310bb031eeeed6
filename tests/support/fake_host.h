// A host for unit tests: the system's real host, with the process end turned
// into an exception, the standard streams and the terminal captured, and
// hooks that let a test make any file call fail.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/native_host.h"

namespace testing_support {

// Thrown where the real host would end the process.
struct ProcessEnded {
  int status = 0;
  int signal = 0;  // the stop signal the process ended by, or 0
};

class FakeHost : public host::NativeHost {
 public:
  explicit FakeHost(std::vector<std::string> args = {}) : host::NativeHost(0, nullptr), args_(std::move(args)) {}

  // --- what the test sets -------------------------------------------------
  host::Version version{5, 0};
  bool stdout_console = false;
  bool stdin_console = false;
  bool stderr_console = false;
  // The files standard input and output are, as the host tells them (none:
  // they are no files; the streams here are strings).
  std::optional<host::FileId> stdin_file;
  std::optional<host::FileId> stdout_file;
  std::string stdin_bytes;        // redirected standard input
  bool stdin_ends = true;         // at its end, input is over (else: nothing yet)
  std::string keyboard;           // bytes typed on the terminal
  bool display = false;           // a terminal to draw on
  host::TerminalSize size{80, 25};
  bool utf8 = true;
  volatile std::sig_atomic_t stop_signal = 0;  // delivered at the next look
  // A job-control stop and a SIGCONT, taken when the test calls
  // Errors::act_on_signals (stop_signal_flag() looks at stop_signal only).
  int suspend_signal = 0;
  bool continued = false;
  std::function<void()> while_suspended;  // runs while the process is stopped
  bool stops_left_to_the_system = false;   // leave_stops_to_the_system was called
  // From now on every place the program looks for a signal reaches the
  // host: a note waits at each look (with nothing behind it, as when a
  // signal came and went), and at the `look`-th one from here (from 1)
  // the stop signal `signal` has arrived. The looks are counted in `looks`.
  void stop_at_look(int look, int signal);
  // The same with a job-control stop (SIGTSTP, say) at that look: the
  // process is stopped there (suspend_by_signal) and goes on.
  void suspend_at_look(int look, int signal);
  std::optional<std::int64_t> clock_us;  // a clock the test moves; none: the real one
  std::int64_t clock_step_us = 0;        // and how far each reading moves it on
  // Files read as a pipe is: the host says that their reads may wait, and
  // each read waits `read_wait_us` on that clock and takes at most
  // `read_most` bytes (0: as many as asked).
  bool reads_may_wait = false;
  // Called at each wait for the keyboard, with its timeout (-1: none).
  std::function<void(int timeout_ms)> on_wait_keyboard;
  std::int64_t read_wait_us = 0;
  std::size_t read_most = 0;
  // The drives a test lays out: the letters present (none: the real
  // host's drives), the current one (none: the real host's), and whether
  // host paths begin with the letter and ':' (as on Windows) or at the
  // host's root folder (as the one drive C on Linux).
  std::optional<std::string> drives;
  std::optional<char> drive;
  bool lettered_roots = false;
  // A display drawn by calls, each recorded in `display_calls` ("cells 1 1
  // text", "clear", "cursor 2 5", "shown 0", "bell"), the glyphs in UTF-8.
  bool display_by_calls = false;
  std::vector<std::string> display_calls;
  // A keyboard that gives keystrokes instead of bytes.
  bool strokes_keyboard = false;
  std::vector<host::KeyStroke> strokes;

  // Fault hooks: return a value to replace the real call's answer.
  std::function<std::optional<host::Result<host::Handle>>(const std::string&)> on_open_read;
  std::function<std::optional<host::Result<host::Handle>>(const std::string&)> on_open_write;
  std::function<std::optional<host::Result<host::Handle>>(const std::string&)> on_create;
  std::function<std::optional<host::Result<std::size_t>>(host::Handle, std::size_t)> on_read;
  std::function<std::optional<host::Result<std::size_t>>(host::Handle, std::string_view)> on_write;
  std::function<std::optional<host::Fault>(host::Handle)> on_close;
  // Return false to refuse setting room aside (a full disk, say).
  std::function<std::optional<bool>(host::Handle, std::uint64_t offset, std::size_t count)> on_set_room_aside;
  // Memory short for a window's write in one go.
  bool refuse_room_for_pieces = false;
  // Return false for a file system that does not give room back.
  std::function<std::optional<bool>(host::Handle)> on_give_back_room;
  std::function<std::optional<bool>(host::Handle)> on_is_character_device;
  std::function<std::optional<host::Fault>(host::Handle)> on_set_raw_mode;
  std::function<std::optional<host::Result<std::string>>()> on_current_directory;
  std::function<std::optional<host::Result<std::string>>(char)> on_drive_directory;

  // Makes `dir` the current directory (and its drive the current drive,
  // on a system with drive letters) without changing the process's.
  void work_in(const std::filesystem::path& dir);

  // --- what the test reads -------------------------------------------------
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::function<void()> after_stdout_write;  // e.g. to send a signal at that moment
  std::string display_bytes;
  std::vector<std::size_t> write_sizes;  // every file write's count, in order
  std::vector<std::uint64_t> room_asked_at;  // every offset room was asked for at, in order
  std::vector<std::uint64_t> room_set_aside_at;  // those of them where it was set aside
  int room_given_back = 0;
  int display_writes = 0;
  bool keyboard_modes_entered = false;
  bool keyboard_modes_restored = false;
  std::vector<int> suspensions;  // the signals the process was stopped by
  int looks = 0;                 // looks for a signal since stop_at_look
  int key_waits = 0;

  // --- the overrides -------------------------------------------------------
  host::Version system_version() override { return version; }
  std::vector<std::string> arguments() override { return args_; }
  [[noreturn]] void exit_process(int status) override { throw ProcessEnded{status, 0}; }
  void open_missing_standard_streams() override {}
  void install_signal_handlers() override {}
  void restore_signal_handlers() override {}
  int pending_stop_signal() override {
    if (look_of_stop_ != 0) return stop_signal_at_look();
    const int s = stop_signal;
    stop_signal = 0;
    return s;
  }
  int pending_suspend_signal() override { return std::exchange(suspend_signal, 0); }
  bool take_continued() override { return std::exchange(continued, false); }
  const volatile std::sig_atomic_t* stop_signal_flag() override { return &stop_signal; }
  void suspend_by_signal(int s) override {
    suspensions.push_back(s);
    if (while_suspended) while_suspended();
  }
  void leave_stops_to_the_system() override { stops_left_to_the_system = true; }
  [[noreturn]] void end_by_signal(int s) override { throw ProcessEnded{128 + s, s}; }
  std::int64_t now_microseconds() override {
    if (!clock_us) return host::NativeHost::now_microseconds();
    return std::exchange(*clock_us, *clock_us + clock_step_us);
  }

  host::Result<host::Handle> open_for_reading(const std::string& p) override;
  host::Result<host::Handle> open_for_writing(const std::string& p) override;
  host::Result<host::Handle> create_file(const std::string& p) override;
  host::Result<std::size_t> read(host::Handle h, char* buffer, std::size_t count) override;
  bool read_may_wait(host::Handle h) override { return reads_may_wait || host::NativeHost::read_may_wait(h); }
  host::Result<std::size_t> write(host::Handle h, const char* bytes, std::size_t count) override;
  // Put together, so that on_write and write_sizes see it as the one write it is.
  host::Result<std::size_t> write_pieces(host::Handle h, const std::string_view* pieces, std::size_t count) override {
    return host::Host::write_pieces(h, pieces, count);
  }
  bool take_room_for_pieces(std::size_t count, std::size_t bytes) override {
    return !refuse_room_for_pieces && host::Host::take_room_for_pieces(count, bytes);
  }
  bool set_room_aside(host::Handle h, std::uint64_t offset, std::size_t count) override;
  bool give_back_room(host::Handle h) override;
  host::Fault close(host::Handle h) override;
  bool is_character_device(host::Handle h) override;
  host::Fault set_raw_mode(host::Handle h) override;
  // An open a hook refused is the last failure, with no words of the host's.
  host::Failure last_failure() override {
    return injected_ != host::Fault::none ? host::Failure{injected_, {}} : host::NativeHost::last_failure();
  }
  void forget_failure() override {
    injected_ = host::Fault::none;
    host::NativeHost::forget_failure();
  }
  char current_drive() override { return drive ? *drive : host::NativeHost::current_drive(); }
  bool drive_present(char d) override;
  std::string drive_root(char d) override;
  host::Result<std::string> current_directory(char d) override;

  std::optional<host::FileId> stdin_identity() override { return stdin_file; }
  std::optional<host::FileId> stdout_identity() override { return stdout_file; }
  bool stdout_is_console() override { return stdout_console; }
  bool stdin_is_console() override { return stdin_console; }
  bool stderr_is_console() override { return stderr_console; }
  void write_all_stderr(std::string_view bytes) override { stderr_bytes.append(bytes); }
  host::Result<std::size_t> write_stdout(const char* bytes, std::size_t count) override;
  host::Result<std::size_t> read_stdin(char* buffer, std::size_t count, bool* at_end) override;

  bool display_present() override { return display; }
  host::TerminalSize display_size() override { return size; }
  bool display_utf8() override { return utf8; }
  void display_write(std::string_view bytes) override {
    display_bytes.append(bytes);
    ++display_writes;
  }
  bool display_takes_calls() override { return display_by_calls; }
  void display_cells(int row, int column, std::u32string_view glyphs) override;
  void display_clear() override { display_calls.push_back("clear"); }
  void display_cursor(int row, int column) override {
    display_calls.push_back("cursor " + std::to_string(row) + " " + std::to_string(column));
  }
  void display_cursor_shown(bool shown) override { display_calls.push_back(shown ? "shown 1" : "shown 0"); }
  void display_bell() override { display_calls.push_back("bell"); }
  void enter_keyboard_modes() override {
    keyboard_modes_entered = true;
    keyboard_modes_restored = false;
  }
  void restore_keyboard_modes() override { keyboard_modes_restored = true; }
  std::size_t read_keyboard(char* buffer, std::size_t count) override;
  bool wait_keyboard(int timeout_ms) override;
  void discard_keyboard_input() override {
    keyboard.clear();
    strokes.clear();
  }
  bool keyboard_gives_strokes() override { return strokes_keyboard; }
  std::size_t read_key_strokes(host::KeyStroke* out, std::size_t count) override;

#if defined(_WIN32)
  // Every size the Win32 host allocated a disk file to, in order. Where the
  // system lacks the call (wine sets no room aside) the allocation is
  // granted, unless refused here, so that the raw file's windows are
  // written on this host under test as where room can be set aside.
  std::vector<std::uint64_t> allocations;
  bool allocation_refused = false;
  // The free room the disk tells, where set; the disk's own otherwise.
  std::optional<std::uint64_t> free_room;

 protected:
  bool allocate(void* file, std::uint64_t bytes) override;
  std::uint64_t free_room_for(void* file) override;
#endif

 private:
  int stop_signal_at_look();
  host::Result<host::Handle> injected(host::Result<host::Handle> r) {
    if (!r.ok()) injected_ = r.fault;
    return r;
  }
  host::Fault injected_ = host::Fault::none;

  std::vector<std::string> args_;
  std::size_t stdin_pos_ = 0;
  int look_of_stop_ = 0;  // while looks are counted (see stop_at_look)
  int signal_at_look_ = 0;
  bool suspends_at_look_ = false;
};

}  // namespace testing_support
