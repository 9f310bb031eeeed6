// A runtime on the fake host whose current directory is a fresh temporary
// folder, for tests of the channels on real files.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_program.h"
#include "tests/support/run_to_end.h"

namespace testing_support {

// A character device every host has, by a name that resolves to it, and
// by another spelling of that name.
#if defined(_WIN32)
inline constexpr std::string_view kNullDevice = "NUL";
inline constexpr std::string_view kNullDeviceOtherwise = "nul.txt";
#else
inline constexpr std::string_view kNullDevice = "/dev/null";
inline constexpr std::string_view kNullDeviceOtherwise = "\\DEV\\NULL";
#endif

struct ChannelRig {
  explicit ChannelRig(runtime::RuntimeOptions options = {}) : rt(host, options) {
    host.work_in(dir.path());
    rt.start();
  }

  runtime::StringValue text(std::string_view s) { return rt.strings.make(s); }

  void open(std::string_view name, runtime::ChannelMode mode, int number) {
    rt.channels.open_channel(text(name), mode, number);
  }

  std::string file(std::string_view name) const { return read_file(dir / name); }

  TempDir dir;
  FakeHost host;
  runtime::Runtime rt;
};

// Gathering needs a host and a file system that set room aside (fallocate;
// allocation on Windows, granted by the fake host under wine).
inline bool room_can_be_set_aside(const std::filesystem::path& dir) {
  ChannelRig probe;
  const std::filesystem::path p = dir / "probe";
  testing_support::write_file(p, "");
  const auto h = probe.host.open_for_writing(p.generic_string());
  if (!h.ok()) return false;
  const bool can = probe.host.host::NativeHost::set_room_aside(h.value, 0, runtime::kWindowBytes);
  probe.host.host::NativeHost::give_back_room(h.value);
  probe.host.close(h.value);
  std::filesystem::remove(p);
  return can;
}
inline bool room_can_be_set_aside(const TempDir& dir) { return room_can_be_set_aside(dir.path()); }

}  // namespace testing_support
