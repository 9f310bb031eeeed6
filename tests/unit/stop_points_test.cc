// Where a stop signal ends a conversion: after a whole item, as ESC would,
// never inside a vertex or a name, whichever block write it comes at, with
// the shortcuts on and off.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "convert/main_sequence.h"
#include "runtime/runtime.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/run_to_end.h"

namespace {

using testing_support::FakeHost;
using testing_support::TempDir;

struct Ended {
  int status = -1;
  std::string raw;
  int raw_writes = 0;
};

// Converts `scene` with SIGTERM arriving as the raw file's `at`-th write is
// made (0: never); the blocks go one by one.
Ended convert_with_term_at(const std::string& scene, int at, bool shortcuts) {
  TempDir dir;
  testing_support::write_file(dir / "scene.pov", scene);
  FakeHost host({"scene"});
  host.work_in(dir.path());
  host.on_set_room_aside = [](host::Handle, std::uint64_t, std::size_t) { return std::optional<bool>(false); };
  Ended ended;
  host.on_write = [&](host::Handle, std::string_view) -> std::optional<host::Result<std::size_t>> {
    if (++ended.raw_writes == at) host.stop_signal = SIGTERM;
    return std::nullopt;
  };
  runtime::Runtime rt(host, runtime::RuntimeOptions{runtime::kStringAreaBytes, shortcuts});
  ended.status = testing_support::run_to_end([&] {
                   rt.start();
                   convert::run_facetup(rt);
                 }).value().status;
  ended.raw = testing_support::read_file(dir / "SCENE.raw");
  return ended;
}

// Object names and triangles whose vertices and names cross the raw file's
// 512-byte blocks at every place over the run, some of them longer than a
// block, so that a signal noted at one block's write comes before the next
// inside the same item.
std::string scene_crossing_blocks() {
  std::string scene;
  for (int i = 0; i < 120; ++i) {
    if (i % 9 == 0) scene += "//  **  Name of Morrowdraft object: part " + std::string(i % 70 + (i % 4) * 300, 'n') + "\r\n";
    const std::string v = std::to_string(i) + std::string(static_cast<std::size_t>(i % 23 + (i % 5 == 0 ? 700 : 0)), '7');
    scene += "triangle { <" + v + " 1 2>, <3 " + v + " 4>, <5 6 " + v + ">\r\n}\r\n";
  }
  return scene;
}

// The raw file of a run stopped short: a beginning of the whole one that
// ends behind a whole item, a vertex with its four blanks or a line end.
TEST(StopPoints, AStopSignalAtAnyBlockWriteEndsBehindAWholeItem) {
  const std::string scene = scene_crossing_blocks();
  for (const bool shortcuts : {true, false}) {
    const Ended whole = convert_with_term_at(scene, 0, shortcuts);
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.raw_writes, 8);
    for (int at = 1; at <= whole.raw_writes; ++at) {
      const Ended stopped = convert_with_term_at(scene, at, shortcuts);
      const std::string where = std::to_string(at) + (shortcuts ? " quick" : " plain");
      // (A signal during the last writes, at the close, comes too late.)
      if (stopped.status == 0) EXPECT_EQ(stopped.raw, whole.raw) << where;
      else EXPECT_EQ(stopped.status, 128 + SIGTERM) << where;
      ASSERT_LE(stopped.raw.size(), whole.raw.size()) << where;
      EXPECT_EQ(whole.raw.compare(0, stopped.raw.size(), stopped.raw), 0) << where;
      const bool whole_item = stopped.raw.empty() || stopped.raw.ends_with("    ") || stopped.raw.ends_with("\r\n");
      EXPECT_TRUE(whole_item) << where << ": ..." << stopped.raw.substr(stopped.raw.size() - std::min<std::size_t>(20, stopped.raw.size()));
    }
  }
}

}  // namespace
