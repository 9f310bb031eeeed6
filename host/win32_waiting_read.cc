#include "host/win32_waiting_read.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "host/win32_support.h"

namespace host::win32 {

// What the reading thread and the program's thread share. The thread holds
// it too, so that a thread still blocked in its read when the reader goes
// (the program ending) finds it there when the read comes back.
struct WaitingRead::Shared {
  HANDLE source = nullptr;
  HANDLE asked = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE answered = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> leaving{false};
  // The read under way (asked and not yet taken) and its answer.
  bool pending = false;
  std::vector<char> bytes;
  DWORD got = 0;
  DWORD error = 0;  // 0: success
  // What the last answer brought beyond what its caller could take.
  std::size_t left_at = 0;
  std::size_t left = 0;

  ~Shared() {
    ::CloseHandle(asked);
    ::CloseHandle(answered);
  }
};

namespace {

// ESC pressed on the console `keyboard`, the keys before it taken with it,
// as a poll would have taken them.
bool escape_typed(HANDLE keyboard) {
  // Looking whether the handle is signalled is what makes wine's console
  // take in what was typed.
  if (::WaitForSingleObject(keyboard, 0) != WAIT_OBJECT_0) return false;
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!::PeekConsoleInputW(keyboard, records, 64, &got)) return false;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    const bool modified = (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED |
                                                  RIGHT_ALT_PRESSED)) != 0;
    if (!modified && (k.wVirtualKeyCode == VK_ESCAPE || k.uChar.UnicodeChar == 0x1B)) {
      DWORD taken = 0;
      ::ReadConsoleInputW(keyboard, records, i + 1, &taken);
      return true;
    }
  }
  return false;
}

// How often the console is looked at for ESC while a read waits.
constexpr DWORD kKeyLookMs = 50;

}  // namespace

WaitingRead::WaitingRead(void* source) : shared_(std::make_shared<Shared>()) {
  shared_->source = source;
  std::thread([s = shared_] {
    for (;;) {
      ::WaitForSingleObject(s->asked, INFINITE);
      if (s->leaving) return;
      DWORD got = 0;
      const bool ok = ::ReadFile(s->source, s->bytes.data(), static_cast<DWORD>(s->bytes.size()), &got, nullptr) != 0;
      s->error = ok ? 0 : ::GetLastError();
      s->got = ok ? got : 0;
      if (s->leaving) return;
      ::SetEvent(s->answered);
    }
  }).detach();
}

WaitingRead::~WaitingRead() {
  shared_->leaving = true;
  ::SetEvent(shared_->asked);
}

Result<std::size_t> WaitingRead::read(char* buffer, std::size_t count, void* keyboard, bool watch_escape) {
  Shared& s = *shared_;
  if (s.left > 0) {
    const std::size_t n = std::min(count, s.left);
    std::memcpy(buffer, s.bytes.data() + s.left_at, n);
    s.left_at += n;
    s.left -= n;
    return {n, Fault::none};
  }
  if (!s.pending) {
    s.bytes.resize(std::max<std::size_t>(count, 1));
    s.pending = true;
    ::SetEvent(s.asked);
  }
  const HANDLE both[] = {s.answered, stop_event()};
  for (;;) {
    const DWORD woken = ::WaitForMultipleObjects(2, both, FALSE, watch_escape ? kKeyLookMs : INFINITE);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_OBJECT_0 + 1) return {0, Fault::interrupted};
    if (woken == WAIT_TIMEOUT && escape_typed(keyboard)) {
      note_escape_typed();
      return {0, Fault::interrupted};
    }
    if (woken == WAIT_FAILED) return {0, Fault::other};
  }
  s.pending = false;
  if (s.error == ERROR_BROKEN_PIPE) return {0, Fault::none};  // a pipe whose writer has gone: its end
  if (s.error != 0) return {0, fault_from_error(s.error)};
  const std::size_t n = std::min<std::size_t>(count, s.got);
  std::memcpy(buffer, s.bytes.data(), n);
  s.left_at = n;
  s.left = s.got - n;
  return {n, Fault::none};
}

}  // namespace host::win32
