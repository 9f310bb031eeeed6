// Reads of a handle whose data may never come (a serial port, a pipe, the
// console): made on a thread of their own, while the program's thread
// waits in a way that a stop, and ESC typed on the console, can end.
#pragma once

#include <cstddef>
#include <memory>

#include "host/host.h"

namespace host::win32 {

class WaitingRead {
 public:
  // `source` (a HANDLE) stays the caller's, and is closed by it only after
  // this is gone.
  explicit WaitingRead(void* source);
  ~WaitingRead();
  WaitingRead(const WaitingRead&) = delete;
  WaitingRead& operator=(const WaitingRead&) = delete;

  // Up to `count` bytes, as ReadFile gives them; Fault::interrupted when a
  // stop came first, or, with `watch_escape`, ESC was typed on the console
  // `keyboard` (noted as a stop that ends the program as ESC does). A read
  // broken off goes on: the next call takes what it brings.
  Result<std::size_t> read(char* buffer, std::size_t count, void* keyboard, bool watch_escape);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace host::win32
