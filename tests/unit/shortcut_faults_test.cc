// The shortcuts under every fault the program meets, each set at every place
// it can fall in scenes the quick ways take: a block write of the raw file
// that fails, a disk or a file-size limit that ends the file, the string
// area running out, ESC, a stop signal. At each place the run with the
// shortcuts on must end where and as the run by the plain rules ends: the
// same status, raw file, screen and output, the error report and its
// address included (tests/support/both_ways.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/channels/text_channel.h"
#include "runtime/runtime.h"
#include "tests/support/both_ways.h"

namespace {

using runtime::kBlockBytes;
using runtime::kWindowBlocks;
using runtime::kWindowBytes;
using testing_support::converted_both_ways;
using testing_support::convert_scene;
using testing_support::lf_alone;
using testing_support::Outcome;
using testing_support::Setting;

const std::string kObjectMarker = "//  **  Name of Morrowdraft object: ";

// n bytes of numbers as an exporter writes them, from the `from`-th
// number on; never a blank at either end.
std::string numbers(std::size_t n, int from) {
  static constexpr std::string_view kNumbers = "12.5 -3.75 0.125 7 -0.5 42 ";
  std::string v;
  for (std::size_t i = static_cast<std::size_t>(from) * 5; v.size() < n; ++i) v += kNumbers[i % kNumbers.size()];
  if (v.front() == ' ') v.front() = '9';
  if (v.back() == ' ') v.back() = '1';
  return v;
}

std::string triangle_line(const std::string& a, const std::string& b, const std::string& c) {
  return "  triangle { <" + a + ">, <" + b + ">, <" + c + ">\r\n  }\r\n";
}

// Ordinary triangles in runs, as the quick ways take them: vertices of 1 to
// `longest` bytes, so that raw lines of many lengths put the raw blocks'
// ends at every kind of place in a line (now and then only its line end
// goes across); an object name every `per_object` triangles and a line
// passed over now and then between them.
std::string lane_scene(int triangles, std::size_t longest, int per_object = 25) {
  std::string s;
  for (int i = 0; i < triangles; ++i) {
    if (i % per_object == 0) s += kObjectMarker + "part " + std::to_string(i / per_object) + "\r\nmesh {\r\n";
    const auto length = [&](int j) { return 1 + static_cast<std::size_t>(i * 37 + j * 53) % longest; };
    s += triangle_line(numbers(length(0), i), numbers(length(1), i + 1), numbers(length(2), i + 2));
    if (i % 9 == 4) s += "  texture { T_part }\r\n";
  }
  return s + "}\r\n";
}

// The scenes a fault is set at every place of, each with its lines ended
// by CR LF and by LF alone.
struct LaneScene {
  const char* what;
  std::string scene;
};
std::vector<LaneScene> lane_scenes(int triangles) {
  return {{"vertices up to 100 bytes", lane_scene(triangles, 100)},
          {"vertices up to 100 bytes, LF alone", lf_alone(lane_scene(triangles, 100))},
          {"many short triangles", lane_scene(triangles * 3, 12, 40)}};
}

Setting room_refused() {
  Setting s;
  s.disk.room_given = false;
  return s;
}

// --- block writes ---------------------------------------------------------

TEST(ShortcutFaults, ABlockWriteFailingAtEachWrite) {
  // With no room set aside every block is a write of its own both ways, so
  // the k-th write is the same block's: it fails where the block goes out,
  // inside a run of triangles or between two, with the blocks before it
  // kept and the report at the statement that wrote the byte after it.
  const struct {
    host::Fault fault;
    int error;
  } faults[] = {{host::Fault::io_error, 57}, {host::Fault::no_space, 61}};
  for (const LaneScene& c : lane_scenes(100)) {
    const std::size_t raw_size = converted_both_ways(c.scene, room_refused(), c.what).raw.size();
    const std::size_t writes = (raw_size + kBlockBytes - 1) / kBlockBytes;
    for (std::size_t k = 1; k <= writes; ++k) {
      for (const auto& f : faults) {
        Setting s = room_refused();
        s.disk.failing_write = static_cast<int>(k);
        s.disk.fault = f.fault;
        const std::string where = std::string(c.what) + ", write " + std::to_string(k) + " fails with " + std::to_string(f.error);
        const Outcome run = converted_both_ways(c.scene, s, where);
        EXPECT_EQ(run.status, f.error) << where;
        EXPECT_EQ(run.raw.size(), (k - 1) * kBlockBytes) << where;
      }
    }
  }
}

TEST(ShortcutFaults, AFailingBlockWriteAtEveryPlaceOfALine) {
  // The first block's end at every place of a triangle's line, the line
  // inside a run (its first vertex through its line end): an object name
  // as long as it takes in front, triangles whose raw lines are all alike
  // behind it. The block's write fails, or the disk takes only part of it;
  // with keys typed ahead, each of the run's polls finds one.
  const std::string line = triangle_line(numbers(15, 1), numbers(15, 2), numbers(15, 3));
  const std::size_t raw_line = 3 * 15 + 3 * 4 + 2;
  enum class Way { quiet, lf_alone, keys_typed };
  for (const Way way : {Way::quiet, Way::lf_alone, Way::keys_typed}) {
    for (std::size_t name = 300; name < 300 + raw_line; ++name) {
      std::string scene = kObjectMarker + std::string(name, 'n') + "\r\n";
      for (int i = 0; i < 12; ++i) scene += line;
      if (way == Way::lf_alone) scene = lf_alone(scene);
      // (The name's raw line: the name and CR LF.)
      const std::string where = "the block's end " + std::to_string((kBlockBytes - name - 2) % raw_line) +
                                " bytes into a line" + (way == Way::lf_alone ? ", LF alone" : "") +
                                (way == Way::keys_typed ? ", keys typed" : "");
      Setting fails = room_refused();
      fails.disk.failing_write = 1;
      if (way == Way::keys_typed) fails.keys = std::string(100, 'k');
      EXPECT_EQ(converted_both_ways(scene, fails, where).status, 57) << where;
      if (way != Way::quiet) continue;
      Setting short_write = room_refused();
      short_write.disk.end = 200;
      EXPECT_EQ(converted_both_ways(scene, short_write, where + ", a short write").status, 61) << where;
    }
  }
}

TEST(ShortcutFaults, ADiskThatEndsInAWindowsLastBlock) {
  // Room set aside for a whole window, and yet the disk takes only part of
  // its last block (another program filling it, say): the window's one
  // write comes up short where that block's own write would, at the same
  // statement, with the same bytes kept. Scenes shifted by a name in front
  // put a different line across the window's end.
  for (const std::size_t shift : {0, 53, 111}) {
    const std::string scene = kObjectMarker + std::string(shift + 1, 's') + "\r\n" + lane_scene(1700, 100);
    for (const std::uint64_t end : {kWindowBytes - kBlockBytes, kWindowBytes - kBlockBytes + 1, kWindowBytes - 1}) {
      Setting s;
      s.disk.room_given = true;
      s.disk.end = end;
      s.disk.end_known_ahead = false;
      const std::string where = "shifted by " + std::to_string(shift) + ", the disk ending at " + std::to_string(end);
      const Outcome run = converted_both_ways(scene, s, where);
      EXPECT_EQ(run.status, 61) << where;
      EXPECT_EQ(run.raw.size(), end) << where;
    }
  }
}

TEST(ShortcutFaults, ALineAcrossTwoBlockEndsWhereTheSecondEndsTheWindow) {
  // A line longer than a block, begun `at` bytes into the window's
  // second-to-last block and one byte longer than reaches the end of the
  // next: the block it fills first joins the window, the second completes
  // it, and the window's write (short, the disk ending inside the last
  // block) comes on the way. Only the statements may make it.
  constexpr int kShort = 15359;  // short triangles' raw lines of 17 bytes each
  for (const std::size_t at : {std::size_t{1}, std::size_t{2}, std::size_t{200}, std::size_t{510}, std::size_t{511}}) {
    // The name's raw line and the short ones end `at` bytes into block 510.
    std::string scene = kObjectMarker + std::string(at + 15, 'n') + "\r\n";
    ASSERT_EQ(at + 17 + 17 * static_cast<std::size_t>(kShort), (kWindowBlocks - 2) * kBlockBytes + at);
    for (int i = 0; i < kShort; ++i) scene += "  triangle { <1>, <2>, <3>\r\n  }\r\n";
    // Its raw line: the first vertex and 16 bytes, 2 * 512 + 1 - at in all.
    scene += triangle_line(numbers(1009 - at, 1), "1", "2");
    for (int i = 0; i < 40; ++i) scene += "  triangle { <1>, <2>, <3>\r\n  }\r\n";
    Setting s;
    s.disk.room_given = true;
    s.disk.end = kWindowBytes - 1;
    s.disk.end_known_ahead = false;
    const std::string where = "the line begun " + std::to_string(at) + " bytes into the block";
    const Outcome run = converted_both_ways(scene, s, where);
    EXPECT_EQ(run.status, 61) << where;
    EXPECT_EQ(run.raw.size(), kWindowBytes - 1) << where;
  }
}

// A file-size limit: room past it is refused, so a window that would pass
// it goes block by block, and the block across it is written in part.
Setting limited_to(std::uint64_t limit) {
  Setting s;
  s.disk.room_given = true;
  s.disk.end = limit;
  return s;
}

TEST(ShortcutFaults, AFileSizeLimitAtEveryBlockBoundary) {
  for (const LaneScene& c : lane_scenes(60)) {
    const std::size_t raw_size = convert_scene(c.scene, {}, false).raw.size();
    for (std::size_t boundary = kBlockBytes; boundary < raw_size; boundary += kBlockBytes) {
      for (const std::size_t limit : {boundary - 2, boundary - 1, boundary, boundary + 1, boundary + 2}) {
        const std::string where = std::string(c.what) + ", limited to " + std::to_string(limit);
        const Outcome run = converted_both_ways(c.scene, limited_to(limit), where);
        EXPECT_EQ(run.status, 61) << where;
        EXPECT_EQ(run.raw.size(), limit) << where;
      }
    }
  }
}

TEST(ShortcutFaults, AFileSizeLimitAtTheBlockBoundariesAroundAWindowsEnd) {
  // The first window gathered where the limit lies beyond it; the next
  // refused, its blocks one by one up to the limit.
  const std::string scene = lane_scene(1700, 100);
  for (std::size_t boundary = kWindowBytes - 2 * kBlockBytes; boundary <= kWindowBytes + 2 * kBlockBytes;
       boundary += kBlockBytes) {
    for (const std::size_t limit : {boundary - 1, boundary, boundary + 1}) {
      const std::string where = "limited to " + std::to_string(limit);
      const Outcome run = converted_both_ways(scene, limited_to(limit), where);
      EXPECT_EQ(run.status, 61) << where;
      EXPECT_EQ(run.raw.size(), limit) << where;
    }
  }
}

// --- the string area ------------------------------------------------------

// Ordinary triangles whose every field (the opener's, the next two, the
// closing brace's line) is two bytes longer than the one before, numbers
// behind its vertex: the room the scan needs grows field by field.
std::string growing_fields(int triangles, std::size_t first) {
  std::string s = kObjectMarker + "grown\r\nmesh {\r\n";
  std::size_t length = first;
  const auto field = [&](std::string head) {
    head += numbers(length - head.size(), static_cast<int>(length));
    length += 2;
    return head;
  };
  for (int i = 0; i < triangles; ++i) {
    s += field("  triangle { <1 2 3>") + ",";
    s += field(" <4 5 " + std::to_string(i) + ">") + ",";
    s += field(" <7 8 9>") + "\r\n";
    s += field("  }") + "\r\n";
  }
  return s;
}

// The smallest string area the scene converts in by the plain rules.
std::size_t smallest_area(const std::string& scene, Setting s) {
  std::size_t fits = runtime::kMinimumStringAreaBytes + 4096;  // the scene converts in this much
  std::size_t short_of = runtime::kMinimumStringAreaBytes;      // and not in this
  const auto converts_in = [&](std::size_t area) {
    s.string_area = area;
    return convert_scene(scene, s, false).status == 0;
  };
  EXPECT_TRUE(converts_in(fits));
  EXPECT_FALSE(converts_in(short_of));
  while (fits - short_of > 1) {
    const std::size_t mid = short_of + (fits - short_of) / 2;
    (converts_in(mid) ? fits : short_of) = mid;
  }
  return fits;
}

TEST(ShortcutFaults, TheStringAreaRunningOutAtEveryField) {
  // From the smallest string area the scene converts in, one byte less at
  // a time down to the smallest the program starts in: exhaustion ("Out of
  // string space") comes a field earlier every few bytes. Keys typed ahead are held
  // as they are polled; without them every poll but the first finds
  // nothing.
  struct Case {
    const char* what;
    std::string scene;
    std::string keys;
  };
  const Case cases[] = {
      {"keys typed ahead", growing_fields(8, 500), std::string(40, 'k')},
      {"no keys, LF alone", lf_alone(growing_fields(8, 500)), ""},
  };
  for (const Case& c : cases) {
    Setting s;
    s.keys = c.keys;
    const std::size_t fits = smallest_area(c.scene, s);
    std::set<std::string> ends;  // where the runs ended: the raw file and the count rows
    for (std::size_t area = fits; area >= runtime::kMinimumStringAreaBytes; --area) {
      s.string_area = area;
      const std::string where = std::string(c.what) + ", a string area of " + std::to_string(area);
      const Outcome run = converted_both_ways(c.scene, s, where);
      EXPECT_EQ(run.status, area == fits ? 0 : 14) << where;
      ends.insert(run.raw + run.output);
    }
    // Each field but the first (which would need an area smaller than the
    // program starts in) has a place of its own where the room runs out;
    // and the whole scene one more.
    EXPECT_EQ(ends.size(), 8u * 4) << c.what;
  }
}

TEST(ShortcutFaults, AFieldTooLongForTheRoomLeftAtEveryPlaceOfARun) {
  // Short triangles in a run, blanks behind their fields, and one field of
  // a thousand bytes, in turn each field of four triangles: the run ends
  // before it, and what the run leaves held (the field it read last, the
  // last key) takes the room the statements' would, so that in the areas
  // around the smallest one the scene converts in, the long field fails or
  // fits where it does field by field.
  const std::string fields[4] = {"  triangle { <1 2 3>  ", " <4 5 6>  ", " <7 8 9>  ", "  }  "};
  const auto scene_with_long = [&](int long_field) {
    std::string s = "mesh {\r\n";
    for (int t = 0; t < 7; ++t) {
      for (int f = 0; f < 4; ++f) {
        std::string text = fields[f];
        if (t * 4 + f == long_field) text += numbers(1000, f) + "  ";
        s += text + (f < 2 ? "," : "\r\n");
      }
    }
    return s;
  };
  for (int long_field = 8; long_field < 8 + 16; ++long_field) {
    for (const bool keys : {false, true}) {
      Setting s;
      if (keys) s.keys = std::string(40, 'k');
      const std::string scene = scene_with_long(long_field);
      const std::size_t smallest = smallest_area(scene, s);
      for (std::size_t area = smallest - 3; area <= smallest + 2; ++area) {
        s.string_area = area;
        const std::string where = "the long field " + std::to_string(long_field) + (keys ? ", keys typed" : "") +
                                  ", a string area of " + std::to_string(area);
        EXPECT_EQ(converted_both_ways(scene, s, where).status, area < smallest ? 14 : 0) << where;
      }
    }
  }
}

// --- ESC ------------------------------------------------------------------

// Runs where ESC is the k-th key polled, for every k from 1 on that `keys_for`
// makes a setting for: each must stop where the plain rules stop, and each
// later stop keeps what an earlier one did.
template <class KeysFor>
void escape_at_every_poll(const std::string& scene, int polls, KeysFor keys_for, const std::string& what) {
  std::string before;
  for (int k = 1; k <= polls; ++k) {
    const std::string where = what + ", ESC polled " + std::to_string(k) + "-th";
    const Outcome run = converted_both_ways(scene, keys_for(k), where);
    EXPECT_EQ(run.status, 0) << where;
    EXPECT_TRUE(run.raw.starts_with(before)) << where;
    before = run.raw;
  }
}

TEST(ShortcutFaults, EscapeAtEveryPollOfRedirectedInput) {
  // A byte of redirected input each poll: ESC behind k - 1 other keys.
  for (const LaneScene& c : lane_scenes(30)) {
    escape_at_every_poll(
        c.scene, 3 * 30 + 1,
        [](int k) {
          Setting s;
          s.keys = std::string(static_cast<std::size_t>(k - 1), 'k') + "\x1b";
          return s;
        },
        c.what);
  }
}

TEST(ShortcutFaults, EscapeAtEveryPollOfTheTerminalKeyboard) {
  // The terminal is looked at on a reading of the clock, which moves on far
  // enough each time, and a look takes up to 64 bytes of what was typed:
  // the keys of the first look are polled from the first poll on, those of
  // the second some 256 polls later, after polls that found nothing and
  // were counted off in runs. ESC followed by a CR is the ESC key at once.
  const std::string scene = lane_scene(130, 40);
  escape_at_every_poll(
      scene, 128,
      [](int k) {
        Setting s;
        s.terminal_keyboard = true;
        s.clock_step_us = 2'000;
        s.typed = std::string(static_cast<std::size_t>(k - 1), 'k') + "\x1b\r";
        return s;
      },
      "typed on the terminal");
}

// --- stop signals ---------------------------------------------------------

// A stop signal at every look the program makes for one (every poll, every
// block write, every read of the scene): counted in a whole run first, the
// same number both ways.
void stop_signal_at_every_look(const std::string& scene, Setting s, const std::string& what) {
  s.stop_at_look = INT_MAX;
  const Outcome whole = converted_both_ways(scene, s, what + ", looks counted");
  ASSERT_GT(whole.looks, 0) << what;
  std::string before;
  for (int look = 1; look <= whole.looks; ++look) {
    s.stop_at_look = look;
    const std::string where = what + ", look " + std::to_string(look);
    const Outcome run = converted_both_ways(scene, s, where);
    EXPECT_EQ(run.status, 128 + SIGTERM) << where;
    EXPECT_TRUE(run.raw.starts_with(before)) << where;
    before = run.raw;
  }
}

TEST(ShortcutFaults, AStopSignalAtEveryLookOnRedirectedOutput) {
  const std::string scene = lane_scene(24, 100);
  Setting given;
  given.disk.room_given = true;
  stop_signal_at_every_look(scene, given, "room set aside");
  stop_signal_at_every_look(lf_alone(scene), room_refused(), "no room set aside, LF alone");
  Setting keys;
  keys.keys = std::string(30, 'k');
  stop_signal_at_every_look(scene, keys, "keys typed ahead");
}

TEST(ShortcutFaults, AJobControlStopAtEveryLook) {
  // The process stopped at any look and continued (the terminal given back
  // and taken again): the run goes on from where it stood, to the same end.
  const std::string scene = lane_scene(24, 100);
  for (const bool on_terminal : {false, true}) {
    Setting s;
    s.on_terminal = on_terminal;
    s.terminal_keyboard = on_terminal;
    s.job_control_stop = true;
    s.stop_at_look = INT_MAX;
    const std::string what = on_terminal ? "on a terminal" : "redirected";
    const Outcome whole = converted_both_ways(scene, s, what + ", looks counted");
    for (int look = 1; look <= whole.looks; ++look) {
      s.stop_at_look = look;
      const std::string where = what + ", stopped at look " + std::to_string(look);
      const Outcome run = converted_both_ways(scene, s, where);
      EXPECT_EQ(run.status, 0) << where;
      EXPECT_EQ(run.job_control_stops, 1u) << where;
      EXPECT_EQ(run.raw, whole.raw) << where;
    }
  }
}

TEST(ShortcutFaults, AStopSignalAtEveryLookOnATerminal) {
  const std::string scene = lane_scene(24, 100);
  Setting keyboard;
  keyboard.terminal_keyboard = true;
  keyboard.typed = "kk";
  stop_signal_at_every_look(scene, keyboard, "keys from the terminal");
  Setting terminal;
  terminal.on_terminal = true;
  terminal.terminal_keyboard = true;
  stop_signal_at_every_look(scene, terminal, "on a terminal");
}

// --- the error report -----------------------------------------------------

TEST(ShortcutFaults, TheErrorReportAndItsAddressAreCompared) {
  // The report goes to standard output, on a terminal too: the two ways'
  // outputs compared hold it, its address with it.
  const std::string scene = lane_scene(40, 30) + "triangle { <1 2 3>, 4 5> 6<, <7 8 9>\r\n}\r\n";
  for (const bool on_terminal : {false, true}) {
    Setting s;
    s.on_terminal = on_terminal;
    const Outcome run = converted_both_ways(scene, s, on_terminal ? "on a terminal" : "redirected");
    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(std::regex_search(run.output, std::regex("\r\nIllegal function call in module FACETUP  at address "
                                                         "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << ::testing::PrintToString(run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 200)));
  }
}

// On a terminal, the line below the report names the scene and the line
// of the field that caused the error, found from the scene read again:
// both ways, behind a run of lines the lane takes. A line feed alone ends
// an editor's line, though not a field: the field there runs on from the
// lane's last line.
TEST(ShortcutFaults, AnErrorTheSceneCausesIsExplainedAlikeAtItsLine) {
  const std::string see = "; see INPUT in man facetup\r\n";
  const std::string no_end = " has no \">\": commas inside a vertex's brackets split it" + see;
  const std::string ends = " ends inside the triangle at line @, before its vertex ";
  const struct {
    const char* what;
    bool lf_alone;
    std::string tail;   // behind the lane's run
    int line;           // the line told (for @), counted from the tail's first
    std::string words;  // behind "facetup: " and the scene
  } cases[] = {
      {"a vertex with commas", false, "triangle { <1, 2, 3>, <4 5 6>, <7 8 9>\r\n}\r\n", 0,
       ", line @: the field \"triangle { <1\" (vertex 1 of a triangle)" + no_end},
      {"a vertex with commas, LF alone", true, "triangle { <1, 2, 3>, <4 5 6>, <7 8 9>\r\n}\r\n", 0,
       ", line @: the field \"triangle { <1\" (vertex 1 of a triangle)" + no_end},
      {"the second vertex's > first", false, "triangle { <1 2 3>, 4 5> 6<, <7 8 9>\r\n}\r\n", 0,
       ", line @: the field \"4 5> 6<\" (vertex 2 of a triangle) has its first \">\" before its first \"<\"" + see},
      {"a triangle lines below", false, "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n\r\n triangle { <1, 2, 3>\r\n", 3,
       ", line @: the field \"triangle { <1\" (vertex 1 of a triangle)" + no_end},
      {"a long field cut short", false, "triangle { <1 2 3>, <4 5 6>, <" + std::string(60, '7') + "\r\n}\r\n", 0,
       ", line @: the field \"<" + std::string(39, '7') + "...\" (vertex 3 of a triangle)" + no_end},
      {"the end before the second vertex", false, "triangle { <1 2 3>,   ", 0, ends + "2" + see},
      {"the end before the third vertex", false, "triangle { <1 2 3>, <4 5 6>\r\n   ", 0, ends + "3" + see},
      {"the end before the third vertex, LF alone", true, "triangle { <1 2 3>, <4 5 6>\r\n   ", 0, ends + "3" + see},
      {"a field too long for a value", false, "triangle { <1 2 3>, <" + std::string(40000, '4') + "> }\r\n", 0,
       ", line @: a field longer than 32766 bytes\r\n"},
  };
  const std::string before = lane_scene(40, 30);
  const auto first_line = std::count(before.begin(), before.end(), '\n') + 1;
  for (const auto& c : cases) {
    const std::string scene = c.lf_alone ? lf_alone(before + c.tail) : before + c.tail;
    std::string explained = "facetup: " + testing_support::kSceneAsTold + c.words;
    explained.replace(explained.find('@'), 1, std::to_string(first_line + c.line));
    for (const bool on_terminal : {false, true}) {
      Setting s;
      s.on_terminal = on_terminal;
      const std::string where = std::string(c.what) + (on_terminal ? ", on a terminal" : "");
      const Outcome run = converted_both_ways(scene, s, where);
      // Below the report where that is told there too (from redirected output).
      const std::string report = on_terminal ? "" : run.output.substr(run.output.rfind("\r\n", run.output.size() - 3));
      EXPECT_EQ(run.told, report + explained) << where;
    }
  }
}

}  // namespace
