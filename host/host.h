// The one door to the operating system.
//
// The runtime never calls the system itself: it asks a Host. The program runs
// on the system's own host, NativeHost (host/native_host.h): PosixHost on
// Linux, Win32Host on Windows. Unit tests derive from it and override the
// calls whose failures are hard to cause for real (device errors, sharing
// violations, an old system version).
#pragma once

#include <algorithm>
#include <cstddef>
#include <csignal>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What went wrong with a call, in the terms the runtime maps onto its error
// numbers. `none` means success.
enum class Fault {
  none,
  not_found,           // the file itself does not exist
  path_not_found,      // a directory on the way does not exist
  access_denied,       // permissions, a directory where a file was meant, ...
  sharing_violation,   // the file is in use in a way that excludes ours
  lock_violation,      // a locked region was touched
  no_directory_entry,  // a directory cannot take another entry
  write_protected,     // the file system is read-only
  no_space,            // disk full, quota exhausted or file-size limit hit
  too_many_files,      // no file handle left
  not_ready,           // the medium is not there
  io_error,            // the device failed
  bad_unit,            // the device does not exist
  out_of_memory,       // the system had no memory for the call
  interrupted,         // a signal to act on first broke a wait off; make the call again after
  other,
};

// The last file call that failed, as the system answered it: the fault it
// became, and the system's reason in plain words ("permission denied", "it
// is a folder"), for telling the user why; no words where the host keeps
// none.
struct Failure {
  Fault fault = Fault::none;
  std::string_view words;
};

template <class T>
struct Result {
  T value{};
  Fault fault = Fault::none;
  bool ok() const { return fault == Fault::none; }
};

struct Version {
  int major = 0;
  int minor = 0;  // 2.10 is {2, 10}
};

// Device and inode: two names denote the same file exactly when these match.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct TerminalSize {
  int columns = 0;
  int lines = 0;
};

using Handle = int;

// One key pressed on a console that reports keys rather than bytes (the
// Windows console): the PC scan code, the character it typed (0: none) and
// the modifier keys held.
struct KeyStroke {
  std::uint8_t scan_code = 0;
  char32_t character = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Free room a disk must have beyond the room set aside (set_room_aside).
inline constexpr std::uint64_t kFreeBeyondRoom = 64 * 1024 * 1024;

class Host {
 public:
  virtual ~Host() = default;

  // --- process -----------------------------------------------------------
  virtual Version system_version() = 0;
  // The words that followed the program's name on its command line.
  virtual std::vector<std::string> arguments() = 0;
  // Ends the process; never returns.
  [[noreturn]] virtual void exit_process(int status) = 0;
  // Opens each of standard input, output and error that is closed on the
  // null device, before anything else is opened.
  virtual void open_missing_standard_streams() {}
  // Makes every signal that would end the process (SIGTERM, SIGHUP, SIGINT,
  // SIGQUIT, ...; a SIGPIPE or SIGXFSZ only when sent from outside: one that
  // a failing write brings on stays that write's fault) and the job-control
  // signals only note that they arrived. A signal ignored at start stays so.
  virtual void install_signal_handlers() = 0;
  virtual void restore_signal_handlers() = 0;
  // The first stop signal (one that ends the program) noted and not yet
  // acted on, or 0.
  virtual int pending_stop_signal() = 0;
  // A job-control stop (SIGTSTP, SIGTTIN, SIGTTOU) noted and not yet acted
  // on, or 0; and whether SIGCONT came since the last look. A SIGCONT that
  // comes after a stop was noted cancels it: the process was never stopped.
  virtual int pending_suspend_signal() { return 0; }
  virtual bool take_continued() { return false; }
  // Nonzero while any of the three above has something to give: looked at
  // on every key poll, so it is read where the handler writes it, without a
  // call. Taken back by pending_stop_signal().
  virtual const volatile std::sig_atomic_t* stop_signal_flag() = 0;
  // Stops the process by `signal` (as pending_suspend_signal gave it) with
  // its default action; returns once the process is continued, or at once
  // when a SIGCONT has come since the stop was taken: the process never
  // stops past a continue it has had.
  virtual void suspend_by_signal(int) {}
  // Puts the job-control stops back as the program found them (their
  // default: the system stops the process itself), for a run with no
  // terminal to give back before a stop. A continue sent right after such
  // a stop then always finds it; the program's own stop, made once it has
  // given the terminal back, is a new one, and the system throws away a
  // continue that it makes before the process has taken it.
  virtual void leave_stops_to_the_system() {}
  // Ends the process by `signal` with its default action; never returns.
  [[noreturn]] virtual void end_by_signal(int signal) = 0;
  // A monotonic clock; cheap (no system call on Linux).
  virtual std::int64_t now_microseconds() = 0;

  // --- files ---------------------------------------------------------------
  // Paths given here are host paths ("/dir/file").
  virtual Result<Handle> open_for_reading(const std::string& path) = 0;
  // Each open also keeps other runs of the program away from the file while
  // it is open: a file open for writing cannot be opened by another run,
  // nor one open for reading be written (sharing_violation).
  virtual Result<Handle> open_for_writing(const std::string& path) = 0;  // no truncation
  // Makes the file where it is not there and opens it for writing, in one
  // call: the file is kept open from its making, never opened again by name.
  virtual Result<Handle> create_file(const std::string& path) = 0;
  virtual Result<std::size_t> read(Handle h, char* buffer, std::size_t count) = 0;
  // Returns how many bytes the system took; a short count with Fault::none
  // is a short write.
  virtual Result<std::size_t> write(Handle h, const char* bytes, std::size_t count) = 0;
  // One write of `count` pieces, one after another, answered as write
  // answers for all of them together. Here they are put together (in room
  // kept from one call to the next) and written; a host that can write
  // them where they lie does so.
  virtual Result<std::size_t> write_pieces(Handle h, const std::string_view* pieces, std::size_t count) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += pieces[i].size();
    if (total > together_room_) {
      together_ = std::make_unique<char[]>(total);
      together_room_ = total;
    }
    char* at = together_.get();
    for (std::size_t i = 0; i < count; ++i) at = std::copy(pieces[i].begin(), pieces[i].end(), at);
    return write(h, together_.get(), total);
  }
  // Takes ahead the memory that write_pieces needs for up to `count` pieces
  // of `bytes` in all, so that such a write takes none; false when it
  // cannot be had. The caller has set the program's out-of-memory end
  // aside (no new handler), so that a refusal is only a no.
  virtual bool take_room_for_pieces(std::size_t /*count*/, std::size_t bytes) {
    if (bytes <= together_room_) return true;
    together_.reset(new (std::nothrow) char[bytes]);
    together_room_ = together_ ? bytes : 0;
    return together_ != nullptr;
  }
  // Cuts the file to length 0.
  virtual Fault truncate(Handle h) = 0;
  // Sets room aside for `count` more bytes written at `offset`, the end of
  // the file: true only when the disk is then sure to take them (within
  // the file-size limit, the room allocated, so that neither another
  // writer nor a quota can take it); false, with nothing set aside, when
  // that cannot be made sure. Only a failing device can still refuse them.
  // On every host room is set aside only while the disk has kFreeBeyondRoom
  // free beyond it: near full, a file system may count room set aside
  // otherwise than the room plain writes take (ext4 with small blocks keeps
  // a block more for a file partly allocated ahead), so that a full disk
  // would stop a gathered run at another byte than writing block by block.
  // Far from full both ways write every byte; near full the blocks go one
  // by one, as always.
  virtual bool set_room_aside(Handle, std::uint64_t /*offset*/, std::size_t /*count*/) { return false; }
  // Gives back the room set aside beyond the file's end; false when the
  // file system would not, so that room may stay allocated beyond the end
  // (the file's length and bytes stay as they were).
  virtual bool give_back_room(Handle) { return true; }
  virtual Fault close(Handle h) = 0;
  virtual bool is_character_device(Handle h) = 0;
  // True when a read of the handle may wait for data to come (a pipe, a
  // terminal); a regular file never keeps the program waiting.
  virtual bool read_may_wait(Handle) { return false; }
  // Puts a character device into raw mode (a terminal: no translation).
  virtual Fault set_raw_mode(Handle h) = 0;
  virtual std::optional<FileId> identity(Handle h) = 0;
  virtual std::optional<FileId> identity_of_path(const std::string& path) = 0;
  // The files standard input and standard output are: opened for the
  // program before it started, they count as open files of its own.
  virtual std::optional<FileId> stdin_identity() { return std::nullopt; }
  virtual std::optional<FileId> stdout_identity() { return std::nullopt; }
  // --- drives --------------------------------------------------------------
  // The drive (an upper-case letter) that names without one are on.
  virtual char current_drive() = 0;
  virtual bool drive_present(char drive) = 0;
  // What a host path on `drive` has before the separator of its root
  // folder: "" where the one drive C is the host's root folder, "X:" on a
  // system with drive letters.
  virtual std::string drive_root(char drive) = 0;
  // The current directory of `drive` as an absolute host path: its
  // drive_root, then each folder after a '/'.
  virtual Result<std::string> current_directory(char drive) = 0;
  // Finds `wanted` (an absolute host path) on the host, matching each
  // component against the existing entries without regard to letter case, an
  // exact match first. Components that do not exist keep their spelling.
  // path_not_found when a directory on the way is missing. With `creating`
  // (a file made when it is not there), a last component missing in its
  // exact spelling from a folder that refuses its listing (one that may be
  // written and searched but not read) keeps its spelling too: another
  // spelling there cannot be found.
  virtual Result<std::string> match_existing(const std::string& wanted, bool creating) = 0;
  // The last failure of a file call since forget_failure (Failure).
  virtual Failure last_failure() { return {}; }
  virtual void forget_failure() {}

  // --- standard streams ----------------------------------------------------
  // True when the stream is a terminal (the old system's console device).
  virtual bool stdout_is_console() = 0;
  virtual bool stdin_is_console() = 0;
  // One write to standard output, retried on interruption, but made no
  // more once a stop signal has come; failures and short writes are
  // returned, the caller decides whether they matter.
  virtual Result<std::size_t> write_stdout(const char* bytes, std::size_t count) = 0;
  // All of `bytes` to standard output, in as many writes as it takes; it
  // stops at the first write that fails or takes nothing, as a write that
  // cannot fail must (there is nobody to tell).
  void write_all_stdout(std::string_view bytes) {
    while (!bytes.empty()) {
      const Result<std::size_t> written = write_stdout(bytes.data(), bytes.size());
      if (!written.ok() || written.value == 0) return;
      bytes.remove_prefix(written.value);
    }
  }
  // Standard error, used only to tell a user at a terminal what the screen
  // does not show. A host without it has no terminal there.
  virtual bool stderr_is_console() { return false; }
  // All of `bytes` to standard error, as write_all_stdout writes them.
  virtual void write_all_stderr(std::string_view) {}
  // Reads what standard input has without waiting. value 0 with
  // Fault::none and *at_end false means nothing is there yet.
  virtual Result<std::size_t> read_stdin(char* buffer, std::size_t count, bool* at_end) = 0;

  // --- the display terminal -------------------------------------------------
  // The terminal the screen is drawn on: standard output when it is a
  // terminal, else the controlling terminal, else none.
  virtual bool display_present() = 0;
  virtual TerminalSize display_size() = 0;
  // True when the terminal takes UTF-8.
  virtual bool display_utf8() = 0;
  // One write of a whole frame; failures are ignored.
  virtual void display_write(std::string_view bytes) = 0;
  // A display drawn by calls rather than by sequences (the Windows
  // console). Rows and columns are 1-based; cells take attribute 0x07.
  virtual bool display_takes_calls() { return false; }
  virtual void display_cells(int /*row*/, int /*column*/, std::u32string_view /*glyphs*/) {}
  virtual void display_clear() {}
  virtual void display_cursor(int /*row*/, int /*column*/) {}
  virtual void display_cursor_shown(bool /*shown*/) {}
  virtual void display_bell() {}
  // Keyboard on the terminal that standard input is: no echo, no line
  // buffering, Ctrl-C as a byte. Restored by restore_keyboard_modes, which
  // may be followed by another enter_keyboard_modes (after a suspension).
  virtual void enter_keyboard_modes() = 0;
  virtual void restore_keyboard_modes() = 0;
  // Reads keyboard bytes (standard input being a terminal) without waiting.
  virtual std::size_t read_keyboard(char* buffer, std::size_t count) = 0;
  // Waits until a keyboard byte is there, at most `timeout_ms` (-1: for
  // ever). Returns false on timeout or when a stop signal arrived.
  virtual bool wait_keyboard(int timeout_ms) = 0;
  // Throws away every byte typed ahead.
  virtual void discard_keyboard_input() = 0;
  // A keyboard that gives keystrokes instead of bytes (the Windows
  // console): read_key_strokes takes what is there without waiting.
  virtual bool keyboard_gives_strokes() { return false; }
  virtual std::size_t read_key_strokes(KeyStroke* /*strokes*/, std::size_t /*count*/) { return 0; }

 private:
  // write_pieces' pieces put together, and the room there.
  std::unique_ptr<char[]> together_;
  std::size_t together_room_ = 0;
};

}  // namespace host
