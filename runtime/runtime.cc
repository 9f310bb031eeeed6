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
      strings(errors, area, options.shortcuts),
      console(h, errors, strings, options.shortcuts),
      channels(h, errors, strings, console, options.shortcuts),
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
  // From here on every end takes the parts' steps, in the order of
  // Errors::end; a step of a part not set up yet finds nothing to do.
  errors.connect({
      .abandon_statement = [this] { channels.abandon_statement(); },
      .release_intermediates = [this] { area.release_intermediates(); },
      .prepare_report = [this] { console.before_report(); },
      .report_line_end = [this] { console.report_line_end(); },
      .close_all_channels = [this] { channels.close_all_at_end(); },
      .wait_for_key = [this] { console.wait_for_key(); },
      .restore_console = [this] { console.restore(); },
      .restore_keyboard = [this] { host.restore_keyboard_modes(); },
      .enter_keyboard = [this] { host.enter_keyboard_modes(); },
      .restore_signal_handlers = [this] { host.restore_signal_handlers(); },
      .give_display_back = [this] { console.give_back(); },
      .take_display_again = [this] { console.take_again(); },
  });
  if (options_.string_area_bytes < kMinimumStringAreaBytes) errors.startup_error(kStartupOutOfMemory);
  errors.set_console_flags(!host.stdin_is_console(), !host.stdout_is_console());
  // Break checking off for the whole run: on a terminal, Ctrl-C is a key.
  host.enter_keyboard_modes();
  // The stops are caught only so that the terminal is given back first.
  // With no terminal, the system's own stop serves: it never stops the
  // process past a continue sent after it, as the program's own can.
  if (!host.display_present() && !host.stdin_is_console()) host.leave_stops_to_the_system();
}

}  // namespace runtime
