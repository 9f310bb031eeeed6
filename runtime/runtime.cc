#include "runtime/runtime.h"

#include <cfenv>

#include "runtime/errors/messages.h"

namespace runtime {
namespace {

bool older_than(host::Version v, int major, int minor) {
  return v.major < major || (v.major == major && v.minor < minor);
}

}  // namespace

Runtime::Runtime(host::Host& h, RuntimeOptions options)
    : host(h),
      errors(h),
      area(errors, options.string_area_bytes),
      numbers(errors),
      strings(errors, area),
      console(h, errors, strings, options.shortcuts),
      channels(h, errors, strings, console, options.shortcuts),
      runs(channels, console, strings, numbers, errors, options.shortcuts),
      options_(options) {}

void Runtime::start() {
  host.open_missing_standard_streams();
  const host::Version version = host.system_version();
  // Too old even to say so: end at once, without a message.
  if (older_than(version, 2, 0)) host.exit_process(255);
  // Variables, constants and the string area live in this object already.
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (older_than(version, 2, 10)) errors.startup_error(kRequiresNewerSystem);
  host.install_signal_handlers();
  console.probe();
  if (options_.string_area_bytes < kMinimumStringAreaBytes) errors.startup_error(kStartupOutOfMemory);
  channels.install();
  errors.on_error([this] { area.release_intermediates(); });
  errors.set_console_flags(!host.stdin_is_console(), !host.stdout_is_console());
  // Break checking off for the whole run: on a terminal, Ctrl-C is a key.
  host.enter_keyboard_modes();
  errors.on_exit([this] {
    host.restore_keyboard_modes();
    host.restore_signal_handlers();
  });
  errors.on_suspend([this] { host.restore_keyboard_modes(); });
  errors.on_resume([this] { host.enter_keyboard_modes(); });
}

}  // namespace runtime
