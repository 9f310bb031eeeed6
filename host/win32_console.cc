// Standard streams, the console screen and the console keyboard.
//
// The screen is drawn with the console's own calls, never with escape
// sequences: consoles that take those do not all count them alike.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/win32_host.h"
#include "host/win32_support.h"

namespace host {
namespace {

constexpr TerminalSize kDefaultSize{80, 25};
constexpr WORD kAttribute = 0x07;

HANDLE std_in() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE std_out() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE std_err() { return ::GetStdHandle(STD_ERROR_HANDLE); }

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode) != 0;
}

// A key that a "hit any key" wait takes: not a modifier or lock key alone.
bool is_key(const KEY_EVENT_RECORD& k) {
  if (!k.bKeyDown) return false;
  switch (k.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
      return false;
    default:
      return true;
  }
}

// The control byte that a key types by itself.
char32_t control_character(WORD virtual_key) {
  switch (virtual_key) {
    case VK_ESCAPE: return 0x1B;
    case VK_RETURN: return 0x0D;
    case VK_BACK: return 0x08;
    case VK_TAB: return 0x09;
    default: return 0;
  }
}

// Standard input from a pipe that cannot be asked whether data waits
// (wine's pipes, which stand on Unix ones), read ahead on a thread of its
// own, since a poll must never wait for the pipe's writer. The thread lives
// as long as the process; it only ever blocks in its read.
class PipeReader {
 public:
  static PipeReader& of(HANDLE pipe) {
    static PipeReader* reader = new PipeReader(pipe);
    return *reader;
  }

  // What has come since the last take, and whether the pipe has ended.
  std::size_t take(char* buffer, std::size_t count, bool* at_end) {
    // The first take gives the thread's first read a moment, so that what
    // the pipe held at the start is there at the first poll.
    if (first_take_) {
      first_take_ = false;
      for (int i = 0; i < 20 && !read_once_; ++i) ::Sleep(1);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t n = std::min(count, data_.size());
    std::memcpy(buffer, data_.data(), n);
    data_.erase(0, n);
    *at_end = n == 0 && ended_;
    return n;
  }

 private:
  explicit PipeReader(HANDLE pipe) {
    std::thread([this, pipe] {
      char chunk[4096];
      for (;;) {
        DWORD got = 0;
        const bool ok = ::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) != 0;
        std::lock_guard<std::mutex> lock(mutex_);
        read_once_ = true;
        if (!ok || got == 0) {
          ended_ = true;
          return;
        }
        data_.append(chunk, got);
      }
    }).detach();
  }

  std::mutex mutex_;
  std::string data_;
  bool ended_ = false;
  std::atomic<bool> read_once_{false};
  bool first_take_ = true;
};

}  // namespace

void Win32Host::open_missing_standard_streams() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = ::GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

bool Win32Host::stdout_is_console() { return is_console(std_out()); }
bool Win32Host::stdin_is_console() { return is_console(std_in()); }

Result<std::size_t> Win32Host::write_stdout(const char* bytes, std::size_t count) {
  // Once a stop has come nothing more is written to a pipe or a console:
  // a reader that has stopped reading must not keep the program from
  // ending. A file on disk never holds a write up: it gets all it is owed.
  if (stopping() && ::GetFileType(std_out()) != FILE_TYPE_DISK) return {0, Fault::io_error};
  DWORD put = 0;
  if (!::WriteFile(std_out(), bytes, static_cast<DWORD>(count), &put, nullptr)) return {0, Fault::io_error};
  return {put, Fault::none};
}

bool Win32Host::stderr_is_console() { return is_console(std_err()); }

void Win32Host::write_all_stderr(std::string_view bytes) {
  while (!bytes.empty() && !stopping()) {
    DWORD put = 0;
    if (!::WriteFile(std_err(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put == 0) return;
    bytes.remove_prefix(put);
  }
}

Result<std::size_t> Win32Host::read_stdin(char* buffer, std::size_t count, bool* at_end) {
  *at_end = false;
  const HANDLE in = std_in();
  if (in == INVALID_HANDLE_VALUE || in == nullptr) {
    *at_end = true;
    return {0, Fault::none};
  }
  // A pipe with nothing in it must not hold the program up.
  if (::GetFileType(in) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
      if (::GetLastError() == ERROR_NOT_SUPPORTED) return {PipeReader::of(in).take(buffer, count, at_end), Fault::none};
      *at_end = true;  // the writer has gone
      return {0, Fault::none};
    }
    if (available == 0) return {0, Fault::none};
    count = std::min<std::size_t>(count, available);
  }
  DWORD got = 0;
  if (!::ReadFile(in, buffer, static_cast<DWORD>(count), &got, nullptr)) {
    *at_end = true;
    return {0, ::GetLastError() == ERROR_BROKEN_PIPE ? Fault::none : Fault::io_error};
  }
  if (got == 0) *at_end = true;
  return {got, Fault::none};
}

// --- the display ----------------------------------------------------------------

void Win32Host::open_display() {
  if (display_checked_) return;
  display_checked_ = true;
  HANDLE h = std_out();
  if (!is_console(h)) {
    // Standard output goes elsewhere: the screen is the process's console,
    // when it has one.
    h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (!is_console(h)) {
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
      return;
    }
    display_owned_ = true;
  }
  display_ = h;
  // The screen's rows are the window's, where it stands now.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(h, &info)) {
    window_left_ = info.srWindow.Left;
    window_top_ = info.srWindow.Top;
  }
}

bool Win32Host::display_present() {
  open_display();
  return display_ != nullptr;
}

TerminalSize Win32Host::display_size() {
  open_display();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (display_ == nullptr || !::GetConsoleScreenBufferInfo(display_, &info)) return kDefaultSize;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int lines = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || lines <= 0) return kDefaultSize;
  return {columns, lines};
}

// Glyphs go to the console as UTF-16 cells, whatever its code page.
bool Win32Host::display_utf8() { return true; }

void Win32Host::display_write(std::string_view bytes) {
  open_display();
  DWORD put = 0;
  if (display_ != nullptr) ::WriteFile(display_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

bool Win32Host::cell_origin(int row, int column, short* x, short* y) {
  open_display();
  if (display_ == nullptr) return false;
  *x = static_cast<short>(window_left_ + column - 1);
  *y = static_cast<short>(window_top_ + row - 1);
  return true;
}

void Win32Host::display_cells(int row, int column, std::u32string_view glyphs) {
  short x = 0;
  short y = 0;
  if (glyphs.empty() || !cell_origin(row, column, &x, &y)) return;
  std::vector<CHAR_INFO> cells(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // Every glyph of the PC's character set lies in the first plane.
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(glyphs[i] <= 0xFFFF ? glyphs[i] : U'?');
    cells[i].Attributes = kAttribute;
  }
  const SHORT width = static_cast<SHORT>(glyphs.size());
  SMALL_RECT region{x, y, static_cast<SHORT>(x + width - 1), y};
  ::WriteConsoleOutputW(display_, cells.data(), COORD{width, 1}, COORD{0, 0}, &region);
}

void Win32Host::display_clear() {
  open_display();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (display_ == nullptr || !::GetConsoleScreenBufferInfo(display_, &info)) return;
  const TerminalSize size = display_size();
  for (int row = 0; row < size.lines; ++row) {
    const COORD start{window_left_, static_cast<SHORT>(window_top_ + row)};
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(display_, L' ', static_cast<DWORD>(size.columns), start, &done);
    ::FillConsoleOutputAttribute(display_, kAttribute, static_cast<DWORD>(size.columns), start, &done);
  }
}

void Win32Host::display_cursor(int row, int column) {
  short x = 0;
  short y = 0;
  if (cell_origin(row, column, &x, &y)) ::SetConsoleCursorPosition(display_, COORD{x, y});
}

void Win32Host::display_cursor_shown(bool shown) {
  open_display();
  if (display_ == nullptr) return;
  CONSOLE_CURSOR_INFO info{};
  if (!cursor_info_saved_ && ::GetConsoleCursorInfo(display_, &info)) {
    cursor_info_saved_ = true;
    saved_cursor_size_ = info.dwSize;
    saved_cursor_visible_ = info.bVisible != 0;
  }
  info.dwSize = saved_cursor_size_;
  info.bVisible = shown ? saved_cursor_visible_ : FALSE;
  ::SetConsoleCursorInfo(display_, &info);
}

void Win32Host::display_bell() { ::MessageBeep(0xFFFFFFFF); }

// --- the keyboard ---------------------------------------------------------------

void Win32Host::enter_keyboard_modes() {
  const HANDLE in = std_in();
  DWORD mode = 0;
  if (keyboard_mode_saved_ || !::GetConsoleMode(in, &mode)) return;
  saved_keyboard_mode_ = mode;
  keyboard_mode_saved_ = true;
  // Keys one by one, not echoed; Ctrl-C comes as the byte the PC keyboard
  // gives (Ctrl-Break still stops the program). No mouse, no quick edit.
  ::SetConsoleMode(in, ENABLE_EXTENDED_FLAGS);
  win32::take_ctrl_c_as_a_key(true);
}

void Win32Host::restore_keyboard_modes() {
  if (!keyboard_mode_saved_) return;
  keyboard_mode_saved_ = false;
  win32::take_ctrl_c_as_a_key(false);
  ::SetConsoleMode(std_in(), saved_keyboard_mode_);
}

bool Win32Host::keyboard_gives_strokes() { return stdin_is_console(); }

std::size_t Win32Host::read_key_strokes(KeyStroke* strokes, std::size_t count) {
  const HANDLE in = std_in();
  // Looking whether the handle is signalled is also what makes a console
  // that stands on a terminal (wine's) take in what was typed.
  if (::WaitForSingleObject(in, 0) != WAIT_OBJECT_0) return 0;
  std::size_t n = 0;
  while (n < count) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(in, &waiting) || waiting == 0) break;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    KeyStroke s;
    s.scan_code = static_cast<std::uint8_t>(k.wVirtualScanCode);
    s.character = static_cast<char32_t>(k.uChar.UnicodeChar);
    s.shift = (k.dwControlKeyState & SHIFT_PRESSED) != 0;
    s.ctrl = (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    s.alt = (k.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    // Half of a character beyond the first plane: no PC character.
    if (s.character >= 0xD800 && s.character <= 0xDFFF) s.character = 0;
    // Some consoles leave out the character of the keys that type a control
    // byte (wine's gives ESC without it).
    if (s.character == 0 && !s.ctrl && !s.alt) s.character = control_character(k.wVirtualKeyCode);
    for (WORD r = 0; r < std::max<WORD>(k.wRepeatCount, 1) && n < count; ++r) strokes[n++] = s;
  }
  return n;
}

std::size_t Win32Host::read_keyboard(char*, std::size_t) { return 0; }

bool Win32Host::wait_keyboard(int timeout_ms) {
  const HANDLE in = std_in();
  if (!is_console(in)) return false;
  const ULONGLONG until = timeout_ms < 0 ? 0 : ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  for (;;) {
    // Events that are no key (a key let go, the mouse, the window) are
    // taken away; a key is left for the reading that follows.
    INPUT_RECORD record{};
    DWORD got = 0;
    while (::PeekConsoleInputW(in, &record, 1, &got) && got == 1) {
      if (record.EventType == KEY_EVENT && is_key(record.Event.KeyEvent)) return true;
      ::ReadConsoleInputW(in, &record, 1, &got);
    }
    DWORD wait = INFINITE;
    if (timeout_ms >= 0) {
      const ULONGLONG now = ::GetTickCount64();
      if (now >= until) return false;
      wait = static_cast<DWORD>(until - now);
    }
    const HANDLE both[] = {in, win32::stop_event()};
    if (::WaitForMultipleObjects(2, both, FALSE, wait) != WAIT_OBJECT_0) return false;
  }
}

void Win32Host::discard_keyboard_input() {
  if (stdin_is_console()) ::FlushConsoleInputBuffer(std_in());
}

}  // namespace host
