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

struct ChannelRig {
  explicit ChannelRig(runtime::RuntimeOptions options = {}) : rt(host, options) {
    host.run_in(dir.path().string());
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

}  // namespace testing_support
