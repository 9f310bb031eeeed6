// Everything the converter stands on, set up in the order the program has
// always started in.
#pragma once

#include "host/host.h"
#include "runtime/channels/channels.h"
#include "runtime/console/console.h"
#include "runtime/errors/errors.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/string_area.h"
#include "runtime/strings/strings.h"

namespace runtime {

// The smallest string area the program starts in.
inline constexpr std::size_t kMinimumStringAreaBytes = 2 * kChannelRecordBytes + 1024;

// Whether the shortcuts are taken where nobody says: a build made with
// FACETUP_SHORTCUTS=OFF runs the plain rules alone, so that the end-to-end
// tests can run them on real files, pipes, terminals and full disks.
#if defined(FACETUP_PLAIN_RULES)
inline constexpr bool kShortcutsByDefault = false;
#else
inline constexpr bool kShortcutsByDefault = true;
#endif

struct RuntimeOptions {
  std::size_t string_area_bytes = kStringAreaBytes;
  // The runtime's quick ways beside its plain rules (runtime/shortcuts.h);
  // off, only the plain rules run, to the same bytes.
  bool shortcuts = kShortcutsByDefault;
};

class Runtime {
 public:
  explicit Runtime(host::Host& host, RuntimeOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The start-up checks and set-up; ends the process on a start-up error.
  void start();

  host::Host& host;
  Errors errors;
  StringArea area;
  Numbers numbers;
  Strings strings;
  Console console;
  Channels channels;

 private:
  RuntimeOptions options_;
};

}  // namespace runtime
