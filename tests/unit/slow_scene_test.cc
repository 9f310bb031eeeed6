// A scene that arrives slowly (a pipe, a serial line): the program spends
// its time waiting for the next triangle, and the keyboard and the screen
// must still answer in their own time, not after so many operations.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>

#include "tests/support/both_ways.h"

namespace {

using testing_support::converted_both_ways;
using testing_support::Outcome;
using testing_support::Setting;

const std::string kTriangle = "  triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n  }\r\n";
const std::string kTriangleLine = "1 2 3    4 5 6    7 8 9    \r\n";

std::string slow_scene(int triangles) {
  std::string s = "//  **  Name of Morrowdraft object: slow\r\nmesh {\r\n";
  for (int i = 0; i < triangles; ++i) s += kTriangle;
  return s + "}\r\n";
}

int triangle_lines(const std::string& raw) {
  int n = 0;
  for (std::size_t at = raw.find(kTriangleLine); at != std::string::npos; at = raw.find(kTriangleLine, at + 1)) ++n;
  return n;
}

TEST(SlowScene, EscapeEndsTheRunWithinATenthOfASecondOfItsArrival) {
  // Each read waits for about one triangle, the clock moving on with it;
  // ESC is typed during the 20th. Whatever the pace, the run ends before
  // the clock has moved on more than a tenth of a second: the reads after
  // that one wait no longer than that in all.
  constexpr int kTypedAtRead = 20;
  const std::string scene = slow_scene(400);
  for (const std::int64_t wait_us : {std::int64_t{10'000}, std::int64_t{50'000}, std::int64_t{200'000}}) {
    for (const char* keys : {"\x1b", "k\x1b"}) {
      Setting s;
      s.on_terminal = true;
      s.terminal_keyboard = true;
      s.typed = keys;
      s.typed_at_read = kTypedAtRead;
      s.read_wait_us = wait_us;
      s.piece = kTriangle.size();
      const std::string where =
          "a read every " + std::to_string(wait_us) + " us, " + std::to_string(std::string(keys).size()) + " keys";
      const Outcome run = converted_both_ways(scene, s, where);
      EXPECT_EQ(run.status, 0) << where;
      EXPECT_LT(triangle_lines(run.raw), 400) << where;
      EXPECT_LE((run.scene_reads - kTypedAtRead) * wait_us, 100'000) << where << ": " << run.scene_reads << " reads";
    }
  }
}

// A poll that waits for the rest of a key sequence can be broken off by a
// stop signal: the signal ends the run, not the ESC that the wait's end
// would otherwise make of the lone byte.
TEST(SlowScene, AStopSignalInTheWaitForAKeysRestWinsOverEsc) {
  Setting s;
  s.on_terminal = true;
  s.terminal_keyboard = true;
  s.typed = "\x1b";
  s.typed_at_read = 20;
  s.read_wait_us = 50'000;
  s.piece = kTriangle.size();
  s.signal_in_key_wait = SIGTERM;
  const Outcome run = converted_both_ways(slow_scene(400), s, "a stop signal in the wait for a key's rest");
  EXPECT_EQ(run.status, 128 + SIGTERM);
}

}  // namespace
