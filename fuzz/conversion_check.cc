// The whole conversion over an arbitrary scene, once with the screen
// redirected to standard output and once drawn on a terminal. Each run ends
// by the program's end (status 0 or a numbered report of error 5, 14 or 62);
// the raw file holds only the scene's bytes (letters perhaps raised) and
// the fixed texts; the screen shows nothing else; the terminal receives no
// control sequence of the scene's making; the scene file is unchanged; and
// both runs write the same raw file. A third run, with ESC typed ahead,
// keeps a beginning of that raw file. And each run, and one more in a string
// area with little room, ends the same, writes the same raw file and shows
// the same screen whether the runtime's shortcuts are on or off (under the
// fuzzer, for a sample of the scenes). A scene without quotes converts as
// its twin with a carriage return before every line feed that does not
// follow one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/main_sequence.h"
#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "runtime/runtime.h"

namespace {

using fuzz_support::require;

const std::string kScene = "scene.pov";
const std::string kRaw = "SCENE.raw";
const std::string kRow1 = "FACETUP: Processing SCENE.pov as SCENE.raw\r\n";
// Under the fuzzer, one input in so many is also converted the slower ways.
constexpr unsigned kBothWaysOneIn = 4;
// Every byte the program itself may put on the screen.
const std::string kScreenTexts =
    "FACETUP: Processing SCENE.pov as SCENE.raw\r\nConverting Object :0123456789 triangles processed._ "
    "Illegal function callOut of string spaceInput past end of file in module FACETUP  at address ABCDEF:";

// Splits at CR LF; the last piece is what follows the last line end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n")) {
    lines.push_back(text.substr(0, at));
    text.remove_prefix(at + 2);
  }
  lines.push_back(text);
  return lines;
}

// Where no field can hold a line end (a scene without a double quote), the
// raw file and the redirected screen must agree line by line: every raw
// line is an object name (no blanks left in it) or a triangle (ending in
// the four blanks after its last vertex); the screen shows one object row
// per name and the count rows 1, 2, 3, ... one per finished triangle.
void check_lines(std::string_view scene, std::string_view screen, std::string_view raw) {
  if (scene.find('"') != std::string_view::npos) return;
  std::vector<std::string_view> raw_lines = lines_of(raw);
  const std::string_view unfinished = raw_lines.back();
  raw_lines.pop_back();
  require(unfinished.empty() || unfinished.ends_with("    "), "an unfinished raw line cut inside a vertex", raw);
  std::size_t names = 0;
  std::size_t triangles = 0;
  for (const std::string_view line : raw_lines) {
    if (line.ends_with("    ")) {
      ++triangles;
    } else {
      require(line.find(' ') == std::string_view::npos, "a raw line that is neither a name nor a triangle", line);
      ++names;
    }
  }
  std::size_t name_rows = 0;
  std::size_t count_rows = 0;
  for (const std::string_view row : lines_of(screen)) {
    if (row.starts_with("Converting Object :")) ++name_rows;
    if (row.size() == 32 && row.ends_with(" triangles processed.")) {
      const std::string expected = std::to_string(++count_rows);
      require(row.substr(0, 11) == std::string(11 - expected.size(), ' ') + expected, "a count row out of turn", row);
    }
  }
  require(name_rows == names, "object rows and name lines differ", screen);
  require(count_rows == triangles, "count rows and triangle lines differ", screen);
}

// The scene of one input, with the bytes a run may show or write of it,
// gathered once for all the runs made of it.
struct Scene {
  explicit Scene(std::string bytes)
      : text(std::move(bytes)), screen_bytes(text, kScreenTexts), raw_bytes(text, "_ \r\n") {}
  const std::string text;
  const fuzz_support::ByteSet screen_bytes;
  const fuzz_support::ByteSet raw_bytes;
};

struct Outcome {
  int status = -1;
  std::string raw;
  std::string screen;  // what standard output or the terminal received
};

// `still_clock`: the clock stands still, so that the terminal is drawn only
// when it must be (not as time passes) and two runs can be compared byte
// for byte. The scene file is written once for all the runs of an input,
// and found unchanged after each.
Outcome convert_scene(const Scene& scene, bool on_terminal, const std::string& keys = {},
                      bool shortcuts = true,
                      std::size_t area_bytes = runtime::kStringAreaBytes, bool still_clock = false) {
  fuzz_support::remove_file(kRaw);
  const int descriptors = fuzz_support::open_descriptors();
  Outcome outcome;
  std::string screen;
  {
    testing_support::FakeHost host({"scene"});
    // On a terminal the screen is drawn; standard input stays redirected
    // (and empty), so no key stops the run and no key prompt waits.
    host.display = on_terminal;
    host.stdin_bytes = keys;
    host.stdout_console = on_terminal;
    if (still_clock) host.clock_us = 0;
    runtime::Runtime rt(host, runtime::RuntimeOptions{area_bytes, shortcuts});
    const auto ended = testing_support::run_to_end([&] {
      rt.start();
      convert::run_facetup(rt);
    });
    require(ended.has_value(), "the conversion returned instead of ending the program");
    outcome.status = ended->status;
    outcome.screen = on_terminal ? host.display_bytes : host.stdout_bytes;
    require(outcome.status == 0 || outcome.status == 5 || outcome.status == 14 || outcome.status == 62,
            "an unexpected end", host.stdout_bytes);
    if (outcome.status != 0)
      require(fuzz_support::ends_with_report(host.stdout_bytes, outcome.status), "no report", host.stdout_bytes);
    if (on_terminal) {
      const std::string fault = fuzz_support::terminal_fault(host.display_bytes, true);
      require(fault.empty(), "the terminal received " + fault, host.display_bytes);
      require(rt.console.cursor_row() >= 1 && rt.console.cursor_row() <= rt.console.rows() &&
                  rt.console.cursor_column() >= 1 && rt.console.cursor_column() <= rt.console.width() + 1,
              "the cursor left the screen");
    } else {
      require(host.stdout_bytes.starts_with(kRow1), "progress row 1 missing", host.stdout_bytes);
      require(scene.screen_bytes.holds_all(host.stdout_bytes),
              "the screen shows a byte neither the scene nor the program has", host.stdout_bytes);
      screen = host.stdout_bytes;
    }
  }
  require(fuzz_support::open_descriptors() == descriptors, "a descriptor was left open");
  require(fuzz_support::get_file(kScene) == scene.text, "the scene file was changed");
  const auto raw = fuzz_support::get_file(kRaw);
  require(raw.has_value(), "no raw file");
  outcome.raw = *raw;
  require(scene.raw_bytes.holds_all(outcome.raw),
          "the raw file holds a byte neither the scene nor the program has", outcome.raw);
  if (!on_terminal && keys.empty()) check_lines(scene.text, screen, outcome.raw);
  return outcome;
}

void require_same(const Outcome& quick, const Outcome& plain, const std::string& run) {
  require(quick.status == plain.status, "with and without shortcuts the run ends differently " + run,
          std::to_string(quick.status) + " " + std::to_string(plain.status));
  require(quick.raw == plain.raw, "with and without shortcuts the raw files differ " + run, quick.raw);
  require(quick.screen == plain.screen, "with and without shortcuts the screens differ " + run, quick.screen);
}

// The scene with a carriage return put before each line feed that does not
// directly follow one.
std::string crlf_twin(std::string_view scene) {
  std::string twin;
  for (std::size_t i = 0; i < scene.size(); ++i) {
    if (scene[i] == '\n' && (i == 0 || scene[i - 1] != '\r')) twin += '\r';
    twin += scene[i];
  }
  return twin;
}

}  // namespace

void fuzz_checks::conversion(std::string_view input) {
  fuzz_support::enter_scratch_folder();
  const Scene scene(fuzz_support::expand(input));
  fuzz_support::put_file(kScene, scene.text);
  const Outcome redirected = convert_scene(scene, false);
  const Outcome drawn = convert_scene(scene, true);
  // ESC typed ahead of a poll chosen by the scene's length: the run ends
  // there, keeping a beginning of what the whole run writes.
  const std::string keys = std::string(scene.text.size() % 8, 'k') + "\x1b";
  const Outcome stopped = convert_scene(scene, false, keys);
  require(redirected.raw.starts_with(stopped.raw), "ESC left a raw file that is not a beginning of the whole",
          stopped.raw);
  // Outside quotes a line feed alone ends a line as CR LF does (inside
  // them it is kept, so there the twin's field would differ).
  if (const std::string twin = crlf_twin(scene.text);
      twin != scene.text && scene.text.find('"') == std::string::npos) {
    const Scene crlf_scene(twin);
    fuzz_support::put_file(kScene, crlf_scene.text);
    const Outcome crlf = convert_scene(crlf_scene, false);
    fuzz_support::put_file(kScene, scene.text);
    require(crlf.status == redirected.status, "the CR LF twin ends differently",
            std::to_string(crlf.status) + " " + std::to_string(redirected.status));
    require(crlf.raw == redirected.raw, "the CR LF twin writes a different raw file", crlf.raw);
    require(crlf.screen == redirected.screen, "the CR LF twin shows a different screen", crlf.screen);
  }
  require(redirected.status == drawn.status, "the screen changed how the run ended");
  require(redirected.raw == drawn.raw, "the screen changed the raw file");

  // The runs made again without shortcuts, and the two in a small string area,
  // are six of the nine: under the fuzzer they are made for a sample.
  if (!fuzz_support::take_slower_ways(input, kBothWaysOneIn)) return;
  constexpr bool kPlain = false;
  require_same(redirected, convert_scene(scene, false, {}, kPlain), "redirected");
  require_same(convert_scene(scene, true, {}, true, runtime::kStringAreaBytes, true),
               convert_scene(scene, true, {}, kPlain, runtime::kStringAreaBytes, true), "on a terminal");
  require_same(stopped, convert_scene(scene, false, keys, kPlain), "with ESC typed ahead");
  // The smallest string area the program starts in, so that a long field
  // may not fit ("Out of string space").
  const std::size_t small_area = runtime::kMinimumStringAreaBytes + scene.text.size() % 64;
  require_same(convert_scene(scene, false, {}, true, small_area),
               convert_scene(scene, false, {}, kPlain, small_area), "in a small string area");
}
