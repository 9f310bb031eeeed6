// Process control: version, arguments, exit, the console's stop events,
// clock.
#include <windows.h>

#include <csignal>

#include "host/win32_host.h"
#include "host/win32_support.h"

namespace host {
namespace {

// The console's handler runs on a thread of its own; it only notes what
// came, and the program acts on it at its next safe point.
volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_stopping = 0;
bool g_installed = false;
// Set while the console keyboard is the program's: Ctrl-C is then a key.
volatile std::sig_atomic_t g_ctrl_c_is_a_key = 0;

// The exit status of a program that Ctrl-C or Ctrl-Break ended.
constexpr UINT kEndedByControlC = 0xC000013AU;
// The stop noted for ESC typed while a device read waited; no signal has
// this number.
constexpr int kEscapeTyped = 0x1B00;

BOOL WINAPI note_stop_event(DWORD event) {
  // A console that stands on a terminal (wine's) may still send Ctrl-C as
  // an event; the Windows console sends it as a key, once its processing is
  // off.
  if (event == CTRL_C_EVENT && g_ctrl_c_is_a_key != 0) return TRUE;
  int signal = SIGTERM;
  if (event == CTRL_C_EVENT) signal = SIGINT;
  if (event == CTRL_BREAK_EVENT) signal = SIGBREAK;
  if (g_stop_signal == 0) g_stop_signal = signal;
  g_stopping = 1;
  ::SetEvent(win32::stop_event());
  // A closed console window, a logoff or a shutdown ends the process as
  // soon as this returns: the program gets the time to close its files and
  // ends itself (the system waits some seconds at most).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void win32::take_ctrl_c_as_a_key(bool yes) { g_ctrl_c_is_a_key = yes ? 1 : 0; }

void win32::note_escape_typed() {
  if (g_stop_signal == 0) g_stop_signal = kEscapeTyped;
}

void* win32::stop_event() {
  static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

Win32Host::Win32Host(int, char**) {
  int count = 0;
  if (LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments_.push_back(win32::utf8(words[i]));
    ::LocalFree(words);
  }
  win32::stop_event();
}

Win32Host::~Win32Host() {
  if (display_owned_) ::CloseHandle(display_);
}

Version Win32Host::system_version() { return Version{5, 0}; }

std::vector<std::string> Win32Host::arguments() { return arguments_; }

void Win32Host::exit_process(int status) { ::ExitProcess(static_cast<UINT>(status)); }

void Win32Host::install_signal_handlers() {
  if (g_installed) return;
  g_installed = true;
  ::SetConsoleCtrlHandler(note_stop_event, TRUE);
}

void Win32Host::restore_signal_handlers() {
  if (!g_installed) return;
  g_installed = false;
  ::SetConsoleCtrlHandler(note_stop_event, FALSE);
}

bool Win32Host::stopping() { return g_stopping != 0; }

int Win32Host::pending_stop_signal() {
  const int s = g_stop_signal;
  g_stop_signal = 0;
  return s;
}

const volatile std::sig_atomic_t* Win32Host::stop_signal_flag() { return &g_stop_signal; }

void Win32Host::end_by_signal(int signal) { ::ExitProcess(signal == kEscapeTyped ? 0 : kEndedByControlC); }

std::int64_t Win32Host::now_microseconds() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart;
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

}  // namespace host
