// A runtime on the fake host whose current directory is a fresh temporary
// folder, for tests of the channels on real files.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_program.h"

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

  // Runs `body`; the error number the program ended with, 0 when it did
  // not end.
  template <class F>
  int error_of(F&& body) {
    try {
      body();
    } catch (const ProcessEnded& e) {
      return e.status;
    }
    return 0;
  }

  std::string file(std::string_view name) const { return read_file(dir / name); }

  TempDir dir;
  FakeHost host;
  runtime::Runtime rt;
};

}  // namespace testing_support
