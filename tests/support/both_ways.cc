#include "tests/support/both_ways.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <utility>

#include "convert/main_sequence.h"
#include "convert/source_files.h"
#include "runtime/runtime.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_program.h"
#include "tests/support/run_to_end.h"

namespace testing_support {
namespace {

#if defined(SIGTSTP)
constexpr int kJobControlStop = SIGTSTP;
#else
constexpr int kJobControlStop = 20;  // (only its number: the fake host stops nothing)
#endif

// The disk's answers to the raw file's writes and to room asked for ahead.
// (The scene is only read: every file write is one of the raw file's.)
void lay_out_disk(FakeHost& host, const Disk& disk, std::uint64_t& written, int& writes) {
  host.on_write = [&host, &disk, &written, &writes](host::Handle h,
                                                     std::string_view bytes) -> std::optional<host::Result<std::size_t>> {
    if (++writes == disk.failing_write) return host::Result<std::size_t>{0, disk.fault};
    std::size_t taken = bytes.size();
    if (disk.end) taken = static_cast<std::size_t>(std::min<std::uint64_t>(taken, *disk.end - std::min(*disk.end, written)));
    if (taken == 0 && !bytes.empty()) return host::Result<std::size_t>{0, host::Fault::no_space};
    const auto r = host.host::NativeHost::write(h, bytes.data(), taken);
    written += r.value;
    return r;
  };
  host.on_set_room_aside = [&disk](host::Handle, std::uint64_t offset, std::size_t count) -> std::optional<bool> {
    if (disk.end && disk.end_known_ahead && offset + count > *disk.end) return false;
    return disk.room_given;
  };
}

// Equal bytes; or where they first differ, with a few bytes around it (a
// raw file runs to megabytes).
::testing::AssertionResult same_bytes(const std::string& quick, const std::string& plain) {
  if (quick == plain) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(quick.begin(), quick.begin() + static_cast<std::ptrdiff_t>(std::min(quick.size(), plain.size())),
                    plain.begin())
          .first -
      quick.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure() << "of " << quick.size() << " and " << plain.size() << " bytes, first unlike at "
                                       << at << ":\n  shortcuts on:  " << ::testing::PrintToString(quick.substr(from, 80))
                                       << "\n  shortcuts off: " << ::testing::PrintToString(plain.substr(from, 80));
}

}  // namespace

Outcome convert_scene(const std::string& scene, const Setting& setting, bool shortcuts) {
  // Error reports read their addresses as the program's do.
  runtime::number_source_files(convert::kSourceFiles);
  TempDir dir;
  write_file(dir / "scene.pov", scene);
  FakeHost host({"scene"});
  host.work_in(dir.path());
  host.display = setting.on_terminal;
  // A clock that stands still: the terminal is drawn only when it must be,
  // never as time passes, so that two runs compare byte for byte.
  host.clock_us = 0;
  host.clock_step_us = setting.clock_step_us;
  host.stdin_console = setting.terminal_keyboard;
  if (setting.typed_at_read == 0) host.keyboard = setting.typed;
  if (setting.read_wait_us != 0) {
    host.reads_may_wait = true;
    host.read_wait_us = setting.read_wait_us;
    host.read_most = setting.piece;
  }
  host.stdout_console = setting.on_terminal;
  host.stderr_console = true;
  host.stdin_bytes = setting.keys;
  bool signal_sent = false;
  if (setting.signal_with_output != 0)
    host.after_stdout_write = [&] {
      if (std::exchange(signal_sent, true)) return;
      host.stop_signal = setting.signal_with_output;
    };
  std::uint64_t written = 0;
  int writes = 0;
  lay_out_disk(host, setting.disk, written, writes);
  int reads = 0;
  if (setting.read_wait_us != 0)
    host.on_read = [&](host::Handle, std::size_t) -> std::optional<host::Result<std::size_t>> {
      if (++reads == setting.typed_at_read) host.keyboard = setting.typed;
      return std::nullopt;
    };
  bool key_wait_signalled = false;
  if (setting.signal_in_key_wait != 0)
    host.on_wait_keyboard = [&](int timeout_ms) {
      if (timeout_ms >= 0 && !std::exchange(key_wait_signalled, true)) host.stop_signal = setting.signal_in_key_wait;
    };
  runtime::Runtime rt(host, runtime::RuntimeOptions{setting.string_area, shortcuts});
  if (setting.stop_at_look != 0) {
    if (setting.job_control_stop)
      host.suspend_at_look(setting.stop_at_look, kJobControlStop);
    else
      host.stop_at_look(setting.stop_at_look, SIGTERM);
  }
  Outcome run;
  convert::first_triangle_count = setting.first_count;
  run.status = run_to_end([&] {
                 rt.start();
                 convert::run_facetup(rt);
               }).value().status;
  convert::first_triangle_count = 0;
  run.raw = read_file(dir / "SCENE.raw");
  run.screen = host.display_bytes;
  run.output = host.stdout_bytes;
  // The words on an error name the scene's folder, a new one each run.
  run.told = host.stderr_bytes;
  for (const std::string& folder : {dir.path().string(), dir.path().generic_string()})
    for (std::size_t at = run.told.find(folder); at != std::string::npos; at = run.told.find(folder, at))
      run.told.replace(at, folder.size(), "DIR");
  run.looks = host.looks;
  run.job_control_stops = host.suspensions.size();
  run.scene_reads = reads;
  return run;
}

Outcome converted_both_ways(const std::string& scene, const Setting& setting, const std::string& where) {
  const Outcome quick = convert_scene(scene, setting, true);
  const Outcome plain = convert_scene(scene, setting, false);
  EXPECT_EQ(quick.status, plain.status) << where;
  EXPECT_TRUE(same_bytes(quick.raw, plain.raw)) << "raw file, " << where;
  EXPECT_TRUE(same_bytes(quick.screen, plain.screen)) << "screen, " << where;
  EXPECT_TRUE(same_bytes(quick.output, plain.output)) << "output, " << where;
  EXPECT_TRUE(same_bytes(quick.told, plain.told)) << "standard error, " << where;
  // A signal may come at any moment: both ways look for one at the same
  // places, so that it is acted on at the same point.
  EXPECT_EQ(quick.looks, plain.looks) << where;
  EXPECT_EQ(quick.job_control_stops, plain.job_control_stops) << where;
  return plain;
}

std::string lf_alone(std::string scene) {
  std::erase(scene, '\r');
  return scene;
}

}  // namespace testing_support
