// The runtime's shortcuts (and the scan's whole triangles, which stand on
// them) must give what the plain rules give: each scene here is converted
// with the shortcuts on and off, and the two runs must end the same, write
// the same raw file and show the same screen, byte for byte. With them off,
// no shortcut may run at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/main_sequence.h"
#include "runtime/runtime.h"
#include "tests/support/both_ways.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/run_to_end.h"

namespace {

using testing_support::converted_both_ways;
using testing_support::convert_scene;
using testing_support::FakeHost;
using testing_support::lf_alone;
using testing_support::Outcome;
using testing_support::Setting;
using testing_support::TempDir;

std::string triangle(int i) {
  const std::string n = std::to_string(i % 97);
  return "  triangle { <" + n + " 1.5 -2>, <3 " + n + " 4.25>, <-5 6 " + n + ">\r\n  }\r\n";
}

std::string triangles(int count) {
  std::string s = "//  **  Name of Morrowdraft object: part one\r\nmesh {\r\n";
  for (int i = 0; i < count; ++i) s += triangle(i);
  return s + "}\r\n";
}

// Ordinary lines as a hand-edited export has them: blanks and tabs around
// the fields, passed-over lines (a texture, empty lines, a closing brace
// with text), now and then a line ended by LF alone or a field of blanks.
std::string varied_lines(int count) {
  std::string s = "//  **  Name of Morrowdraft object: varied\r\nmesh {\r\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i % 1013);
    const char* indent = (i % 3 == 0) ? "\t" : (i % 3 == 1 ? "  " : "");
    s += std::string(indent) + "triangle { <" + n + " -1.25 " + std::to_string(i % 7) + ">" +
         (i % 4 == 0 ? " ,  " : ", ") + (i % 5 == 0 ? "\t" : "") + "<" + n + " 2 3>" + std::string(i % 3, ' ') + ", <x" +
         n + ">\t  " + (i % 11 == 0 ? "\n" : "\r\n");
    s += std::string(indent) + (i % 13 == 0 ? "} // done\r\n" : "}\r\n");
    if (i % 17 == 0) s += "  texture { pigment { color rgb <1, 0.5, 0> } }\r\n\r\n";
    if (i % 29 == 0) s += "   ,\r\n";
  }
  return s + "}\r\n";
}

// Triangles whose second vertex is quoted: every one goes statement by
// statement, its items landing at every place of the raw file's blocks.
std::string quoted_triangles(int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += "triangle { <" + std::to_string(i) + ">, \"<" + std::to_string(i * 7) + " 1>\", <3>\r\n}\r\n";
  return s;
}

std::string consecutive_triangles(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "triangle { <" + std::to_string(i) + " 1>, <2 " + std::to_string(i) + ">, <3>\r\n";
  return s;
}

struct SceneCase {
  const char* what;
  std::string scene;
  int status;  // how the run ends either way
};

const std::vector<SceneCase> kScenes = {
    {"a few triangles", triangles(3), 0},
    {"lines across many raw blocks", triangles(300), 0},
    {"fields across the read buffer's end", triangles(1500), 0},
    {"lines ended by LF alone, across the read buffer's end", lf_alone(triangles(1500)), 0},
    {"LF alone and CR LF mixed", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\n}\r\ntriangle { <1>, <2>, <3>\r\n}\n", 0},
    {"Ctrl-Z after a last vertex's LF alone", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\n\x1a  }\n", 0},
    {"Ctrl-Z after the last vertex's line end", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n\x1a  }\r\n", 0},
    {"Ctrl-Z after the closing brace's line end",
     "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n  }\r\n\x1atriangle { <1>, <2>, <3>\r\n", 0},
    {"Ctrl-Z right after the closing brace's carriage return",
     "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n  }\r\x1atriangle { <1>, <2>, <3>\r\n}\r\n", 0},
    {"'>' before '<' in the second vertex", "triangle { <1 2 3>, 4 5> 6<, <7 8 9>\r\n}\r\n", 5},
    {"no '>' in the third vertex", "triangle { <1 2 3>, <4 5 6>, <7 8 9\r\n}\r\n", 5},
    {"an empty second vertex", "triangle { <1 2 3>,, <7 8 9>\r\n}\r\n", 5},
    {"the scene ends after the third vertex", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n", 0},
    {"the scene ends inside a triangle", "triangle { <1 2 3>, <4 5 6>", 62},
    {"four vertices on a line", "triangle { <1 2 3>, <4 5 6>, <7 8 9>, <10 11 12>\r\n}\r\n", 0},
    {"vertices on lines of their own (the opener's field has none: 5)", "triangle {\r\n<1 2 3>,\r\n<4 5 6>,\r\n<7 8 9>\r\n}\r\n", 5},
    {"a quoted vertex", "triangle { <1 2 3>, \"<4, 5, 6>\", <7 8 9>\r\n}\r\n", 0},
    {"blanks, a tab and text around vertices", "triangle { <1 2 3>,\t  x<4 5 6>y  , <7 8 9> z\r\n}\r\n", 0},
    {"the next triangle on the very next line",
     "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\ntriangle { <9 8 7>, <6 5 4>, <3 2 1>\r\n}\r\n", 0},
    // The field the scan read behind a triangle's last vertex, an opener
    // whose vertex holds a second '<': cut behind the first.
    {"the next triangle on the very next line, two '<' in its first vertex",
     "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\ntriangle { <<9 8< 7>, <6 5 4>, <3 2 1>\r\n}\r\n", 0},
    {"a vertex longer than a short text",
     "triangle { <1 2 3>, <" + std::string(50, '4') + ">, <7 8 9" + std::string(60, ' ') + ">\r\n}\r\n", 0},
    {"a field of its own between triangles", "triangle { <1>, <2>, <3>\r\n" + std::string(2000, 'q') + "\r\n", 0},
    {"a field after a triangle past the longest value",
     "triangle { <1>, <2>, <3>\r\n" + std::string(32767, 'q') + "\r\n", 5},
    {"a vertex field past the longest value", "triangle { <1>, <2>" + std::string(32767, 'q') + ", <3>\r\n}\r\n", 5},
    {"varied ordinary lines", varied_lines(300), 0},
    {"varied ordinary lines across raw windows and read buffers", varied_lines(5000), 0},
    {"varied lines ended by LF alone", lf_alone(varied_lines(400)), 0},
    {"an object name, a quote, a NUL and a Ctrl-Z inside runs",
     varied_lines(40) + "//  **  Name of Morrowdraft object: next one\r\n" + varied_lines(40) + "\"a, b\"\r\n" +
         varied_lines(40) + "triangle { <1 2 3>, <4 " + std::string(1, '\0') + " 5 6>, <7>\r\n}\r\n" + varied_lines(40) + "\x1a" + varied_lines(5),
     0},
    {"bytes above 0x7F in a vertex and in lines passed over, inside runs",
     varied_lines(30) + "triangle { <1 \xe9 3>, <4 5 6>, <7 8 \xff>\r\n}\r\n// caf\xe9 cr\xe8me\r\n" + varied_lines(30), 0},
    {"a triangle the scan refuses inside a run", varied_lines(50) + "triangle { <1 2 3>, 4 5 6, <7 8 9>\r\n}\r\n", 5},
    {"no '>' in the third vertex, inside a run", varied_lines(50) + "triangle { <1 2 3>, <4 5 6>, <7 8 9\r\n}\r\n", 5},
    {"a run ending in blanks", varied_lines(50) + "   ", 0},
    {"a run ending in a triangle and blanks", varied_lines(50) + "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n   ", 0},
    {"a run ending in a triangle, blanks and a Ctrl-Z",
     varied_lines(50) + "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n  \x1a  }\r\n", 0},
    {"a run ending in a triangle's second vertex and blanks", varied_lines(50) + "triangle { <1 2 3>, <4 5 6>,  ",
     62},
    {"blanks after an object name", "//  **  Name of Morrowdraft object: part\r\n   ", 0},
        {"a quoted vertex with commas, inside a run", varied_lines(30) + "triangle { <1 2 3>, \"<4, 5, 6>\", <7 8 9>\r\n}\r\n", 0},
    {"a quoted field holding two vertices, inside a run", varied_lines(30) + "triangle { <1>, \"<2>, <3>\", <4>\r\n}\r\n", 0},
    // (A quote behind a tab opens no quoted field: the field ends at the
    // comma, and its value is cut at the quotes: "<4", no '>'.)
    {"a quote behind a tab, inside a run", varied_lines(30) + "triangle { <1 2 3>,\t\"<4, 5, 6>\", <7 8 9>\r\n}\r\n", 5},
    {"a quote behind a tab before a vertex without '<', inside a run",
     varied_lines(30) + "triangle { <1 2 3>,\t\"4 5 6>, <7 8 9>\r\n}\r\n", 0},
    // The data ends at a Ctrl-Z right after a carriage return, behind each
    // of a triangle's fields in turn and behind a line passed over.
    {"the data's end behind a run's first vertex", varied_lines(30) + "triangle { <1 2 3>\r\x1a, <4>, <5>\r\n}\r\n", 62},
    {"the data's end behind a run's second vertex", varied_lines(30) + "triangle { <1>, <2 3>\r\x1a, <5>\r\n}\r\n", 62},
    {"the data's end behind a run's third vertex", varied_lines(30) + "triangle { <1>, <2>, <3 4>\r\x1a}\r\n", 0},
    {"the data's end behind a run's closing brace", varied_lines(30) + "triangle { <1>, <2>, <3>\r\n}\r\x1atriangle { <4>, <5>, <6>\r\n", 0},
    {"the data's end behind a line a run passes over", varied_lines(30) + "// done\r\x1atriangle { <4>, <5>, <6>\r\n", 0},
    // A vertex's first '>' before its first '<': where the '<' lies far
    // into a long value too.
    {"'>' before '<' 40 bytes into a vertex field, inside a run",
     varied_lines(30) + "triangle { <1>, 4 5> 6" + std::string(34, '6') + "<, <7>\r\n}\r\n", 5},
    {"'>' before '<' 80 bytes into a vertex field, inside a run",
     varied_lines(30) + "triangle { <1>, 4 5> 6" + std::string(74, '6') + "<, <7>\r\n}\r\n", 5},
    // No '>' in a vertex field whose marks are not found in the byte map:
    // the opener the statements read behind a triangle, a long field.
    {"no '>' in the opener read behind a triangle's last vertex",
     "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\ntriangle { <1 2 3, <4>, <5>\r\n}\r\n", 5},
    {"no '>' in a vertex field of 80 bytes, inside a run",
     varied_lines(30) + "triangle { <1>, <2 " + std::string(80, '2') + ", <3>\r\n}\r\n", 5},
    // The scan's texts where a field holds them otherwise than at its start
    // with more behind: the whole field, or its end.
    {"a field that is the opener alone, inside a run",
     varied_lines(30) + "triangle {\r\n<1 2 3>,\r\n<4 5 6>,\r\n<7 8 9>\r\n}\r\n", 5},
    {"a field that is the object marker alone, inside a run",
     varied_lines(30) + "//  **  Name of Morrowdraft object:\r\n" + varied_lines(5), 0},
    {"the opener at the end of a field, inside a run", varied_lines(30) + "/* next */ triangle {\r\n<1>, <2>, <3>\r\n}\r\n", 5},
    // Far into a comment of kilobytes, behind bytes that end the texts (a
    // brace, a colon) without the text before them.
    {"the opener far into a long field, behind braces, inside a run",
     varied_lines(30) + "// {a} {b}" + std::string(3000, 'r') + " triangl{ riangle { triangle { <1 2 3>, <4>, <5>\r\n}\r\n" +
         varied_lines(3),
     0},
    {"the object marker far into a long field, behind colons, inside a run",
     varied_lines(30) + "// a: b:" + std::string(3000, 'o') + " Name of Morrowdraft object: //  **  Name of Morrowdraft object: far\r\n" +
         varied_lines(3),
     0},
    {"near misses of both texts far into long fields, inside a run",
     varied_lines(30) + "// {a}" + std::string(3000, 'r') + " riangle { <1 2 3>, <4>, <5>\r\n}\r\n// a:" +
         std::string(3000, 'o') + " x/  **  Name of Morrowdraft object: near\r\n" + varied_lines(3),
     0},
    {"a short line with a '>' right before a triangle, inside a run",
     varied_lines(30) + "// 3 > 2 ok\r\ntriangle { <1>, <2>, <3>\r\n}\r\n" + varied_lines(3), 0},
    {"quoted vertices at every place of the raw blocks", quoted_triangles(120), 0},
    // Each field read behind a triangle's last vertex is the next opener:
    // the lane takes the triangles behind the first, which the statements
    // take, from one held field to the next, and then an object name.
    {"triangles on lines one after the other, no closing brace between them",
     consecutive_triangles(50) + "//  **  Name of Morrowdraft object: after\r\n" + consecutive_triangles(3), 0},
};

TEST(Shortcuts, OnAndOffAgree) {
  const std::vector<Setting> settings = {
      {},
      {true, "", runtime::kStringAreaBytes},
      // The smallest string area: a long field no longer fits beside the one held.
      {false, "", runtime::kMinimumStringAreaBytes},
  };
  for (const SceneCase& c : kScenes) {
    for (const Setting& setting : settings) {
      const std::string where = std::string(c.what) + (setting.on_terminal ? ", on a terminal" : "") +
                                (setting.string_area != runtime::kStringAreaBytes ? ", small string area" : "");
      const Outcome run = converted_both_ways(c.scene, setting, where);
      if (setting.string_area == runtime::kStringAreaBytes) {
        EXPECT_EQ(run.status, c.status) << where;
      }
    }
  }
}

TEST(Shortcuts, ACarriageReturnAtTheReadBuffersEnd) {
  // The scene is read 64 KiB at a time: a carriage return as the last byte
  // read (or about it) ends its field only once the next read shows what
  // follows it, a line feed, a Ctrl-Z or anything else. Inside a run, each
  // of a triangle's carriage returns in turn.
  constexpr std::size_t kRead = 64 * 1024;
  const struct {
    const char* what;
    std::string lines;
    std::size_t carriage_return;  // the one put at the read's end
  } shapes[] = {
      {"behind the first vertex, the others on the next line", "triangle { <1 2 3>\r\n<4 5 6>, <7 8 9>\r\n}\r\n", 18},
      {"behind the third vertex", "triangle { <1>, <2>, <3>\r\n}\r\n", 24},
      {"behind the closing brace", "triangle { <1>, <2>, <3>\r\n}\r\n", 27},
      {"before a Ctrl-Z behind the third vertex", "triangle { <1>, <2>, <3>\r\x1a}\r\n", 24},
  };
  std::string before = "mesh {\r\n";
  for (int i = 0; before.size() < kRead - 400; ++i) before += triangle(i);
  for (const auto& shape : shapes) {
    for (std::size_t at = kRead - 3; at <= kRead + 1; ++at) {
      // A line passed over fills the room up to the shape.
      const std::string pad = "// " + std::string(at - before.size() - shape.carriage_return - 5, 'p') + "\r\n";
      const std::string scene = before + pad + shape.lines + triangle(1) + triangle(2);
      ASSERT_EQ(scene.substr(at, 1), "\r");
      const std::string where = std::string(shape.what) + ", at " + std::to_string(at);
      EXPECT_EQ(converted_both_ways(scene, {}, where).status, 0) << where;
    }
  }
}

TEST(Shortcuts, OnlyAScanThatWroteNothingEndsWithTheNote) {
#if defined(_WIN32)
  const std::string note = "facetup: no Morrowdraft object name or triangle found; see INPUT in MANUAL.txt\r\n";
#else
  const std::string note = "facetup: no Morrowdraft object name or triangle found; see INPUT in man facetup\r\n";
#endif
  const struct {
    const char* what;
    std::string scene;
    bool told;
  } cases[] = {
      {"an empty scene", "", true},
      {"lines passed over only", "mesh {\r\n  triangle{ <1 2 3>, <4 5 6>, <7 8 9> }\r\n}\r\n", true},
      {"an object name only", "//  **  Name of Morrowdraft object: part\r\n", false},
      {"an empty object name", "//  **  Name of Morrowdraft object:\r\n", false},
      {"triangles without a name, in a run", "mesh {\r\n" + triangle(1) + triangle(2) + triangle(3) + "}\r\n", false},
      {"a triangle cut short (an error)", "triangle { <1 2 3>, <4 5 6>", false},
  };
  for (const auto& c : cases) {
    for (const bool on_terminal : {false, true}) {
      Setting setting;
      setting.on_terminal = on_terminal;
      const Outcome run = converted_both_ways(c.scene, setting, c.what);
      // An error's report goes to standard error only from redirected output;
      // the words on it below, either way.
      const std::string report = run.status != 0 && !on_terminal ? run.output.substr(run.output.rfind("\r\nInput")) : "";
      const std::string words =
          run.status != 0 ? "facetup: " + testing_support::kSceneAsTold +
                                " ends inside the triangle at line 1, before its vertex 3; see INPUT in man facetup\r\n"
                          : "";
      EXPECT_EQ(run.told, c.told ? note : report + words) << c.what << (on_terminal ? ", on a terminal" : "");
    }
  }
}

TEST(Shortcuts, TheCountGrowsByOnePastTwoToTheTwentyFourthAndTheRowsWidth) {
  // A count started just below where a single stops growing (2^24), and
  // just below the eleven digits of the count row, then raised by
  // triangles in a run and by triangles taken statement by statement.
  const std::string scene = triangles(20) + quoted_triangles(3) + triangles(20);
  const struct {
    double first;
    std::vector<std::string> rows;  // some of the count rows, in order, the last one last
  } cases[] = {
      {16777210,
       {"   16777215 triangles processed.", "   16777216 triangles processed.", "   16777217 triangles processed.",
        "   16777218 triangles processed.", "   16777253 triangles processed."}},
      {99999999990,
       {"99999999999 triangles processed.", "%100000000000 triangles processed.",
        "%100000000033 triangles processed."}},
  };
  for (const auto& c : cases) {
    for (const bool on_terminal : {false, true}) {
      Setting setting;
      setting.on_terminal = on_terminal;
      setting.first_count = c.first;
      const std::string where = std::to_string(c.first) + (on_terminal ? ", on a terminal" : "");
      const Outcome run = converted_both_ways(scene, setting, where);
      EXPECT_EQ(run.status, 0) << where;
      if (on_terminal) {
        // The screen is drawn now and then: the last count at least.
        EXPECT_NE(run.screen.find(c.rows.back()), std::string::npos) << where;
        continue;
      }
      std::size_t at = 0;
      for (const std::string& row : c.rows) {
        at = run.output.find(row + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << row << ", " << where;
      }
      EXPECT_TRUE(run.output.ends_with(c.rows.back() + "\r\n")) << where;
    }
  }
}

TEST(Shortcuts, EscapeAtEveryPollLeavesTheSameRawFile) {
  // Each triangle polls three times; ESC after k other keys stops the run at
  // the (k+1)-th poll, inside a triangle or between two.
  const std::string scene = triangles(4);
  std::vector<std::string> raws;
  for (int k = 0; k < 12; ++k) {
    const Setting setting{false, std::string(static_cast<std::size_t>(k), 'k') + "\x1b"};
    const Outcome run = converted_both_ways(scene, setting, std::to_string(k));
    EXPECT_EQ(run.status, 0) << k;
    raws.push_back(run.raw);
  }
  // Every later stop keeps at least what an earlier one did.
  for (std::size_t k = 1; k < raws.size(); ++k) EXPECT_TRUE(raws[k].starts_with(raws[k - 1])) << k;
  EXPECT_NE(raws.front(), raws.back());
}

TEST(Shortcuts, OnATerminalWithTheClockMovingTheSameFramesAreDrawn) {
  // Each reading of the clock moves it on, so the terminal is drawn when the
  // readings say: both ways must read it at the same operations, the polls
  // counted off by a run among them, to draw the same frames.
  for (const std::int64_t step : {std::int64_t{300}, std::int64_t{700}, std::int64_t{4000}}) {
    Setting setting;
    setting.on_terminal = true;
    setting.terminal_keyboard = true;
    setting.typed = "kk";
    setting.clock_step_us = step;
    for (const char* what : {"triangles", "varied lines"}) {
      const std::string scene = std::string(what) == "triangles" ? triangles(3000) : varied_lines(2000);
      const Outcome run = converted_both_ways(scene, setting, std::string(what) + ", step " + std::to_string(step));
      EXPECT_EQ(run.status, 0) << what;
    }
  }
}

TEST(Shortcuts, AStopSignalAtAPollLeavesTheSameRawFile) {
  // The first full buffer of redirected output goes out with a count row,
  // some 1,900 triangles in; the signal sent then is noted at the next poll,
  // inside the next line. Vertices of growing length put that line at every
  // kind of place: inside a block, and across into the next.
  for (int longer = 0; longer < 12; ++longer) {
    std::string scene = "//  **  Name of Morrowdraft object: part\r\nmesh {\r\n";
    const std::string digits(static_cast<std::size_t>(longer), '7');
    for (int i = 0; i < 2200; ++i) {
      const std::string n = std::to_string(i % 89) + digits;
      scene += "  triangle { <" + n + " 1.5 -2>, <3 " + n + " 4.25>, <-5 6 " + n + ">\r\n  }\r\n";
    }
    const Outcome run = converted_both_ways(scene, Setting{false, "", runtime::kStringAreaBytes, SIGTERM},
                                            std::to_string(longer));
    EXPECT_EQ(run.status, 128 + SIGTERM) << longer;
  }
}

TEST(Shortcuts, TheStringAreaRunsOutAtTheSamePoint) {
  // In the smallest string area, long fields in each of a triangle's places:
  // somewhere in the sweep a field's raw text, or the vertex cut from the
  // field held, no longer fits ("Out of string space"), and it must be at
  // the same point both ways.
  const Setting small{false, "", runtime::kMinimumStringAreaBytes};
  int out_of_room = 0;
  // Fine steps where a vertex still fits in the raw file's block of 512
  // bytes but no longer beside its field in the string area.
  for (std::size_t length = 300; length <= 1000; length += (length >= 440 && length < 520 ? 2 : 25)) {
    const std::string big(length, 'v');
    for (const std::string& scene :
         {"triangle { <" + big + ">, <1>, <2>\r\n}\r\n", "triangle { <1>, <" + big + ">, <2>\r\n}\r\n",
          "triangle { <1>, <2>, <" + big + ">\r\n}\r\n", "triangle { <1>, <2>, <3>\r\n" + big + "\r\n",
          "triangle { <" + big + ">, <" + big + ">, <1>\r\n}\r\n"}) {
      if (converted_both_ways(scene, small, std::to_string(length)).status == 14) ++out_of_room;
    }
  }
  EXPECT_GT(out_of_room, 0);
}

TEST(Shortcuts, TheFieldAfterATriangleIsStoredAsFieldByFieldStoresIt) {
  // Taken at once, the field after a triangle is stored while the first
  // field is still held, not the third: where it would not fit beside the
  // first, the triangle must go field by field. A long first field, short
  // vertex fields and a long field after them, in the smallest area.
  const Setting small{false, "", runtime::kMinimumStringAreaBytes};
  int out_of_room = 0;
  for (std::size_t first = 380; first <= 488; first += 12) {
    for (std::size_t after = 380; after <= 660; after += 8) {
      const std::string scene =
          "triangle { <" + std::string(first, 'v') + ">, <1>, <2>\r\n" + std::string(after, 'q') + "\r\n";
      const std::string where = std::to_string(first) + " " + std::to_string(after);
      if (converted_both_ways(scene, small, where).status == 14) ++out_of_room;
    }
  }
  EXPECT_GT(out_of_room, 0);
}

TEST(Shortcuts, AKeyPolledWithTheAreaAlmostFullFailsAtTheSamePoint) {
  // Keys typed ahead are made into values as they are polled. With the third
  // field holding nearly all the room that is left, a key polled beside it
  // may not fit: taken at once, where the first field is held instead, the
  // triangle must then go field by field.
  const Setting small{false, std::string(40, 'k'), runtime::kMinimumStringAreaBytes};
  int out_of_room = 0;
  for (std::size_t junk = 900; junk <= 1010; ++junk) {
    const std::string scene = "triangle { <1>, <2>, <>" + std::string(junk, 'j') + "\r\n\r\n";
    if (converted_both_ways(scene, small, std::to_string(junk)).status == 14) ++out_of_room;
  }
  EXPECT_GT(out_of_room, 0);
}

// The room an object name takes on its way, at the exact point where the
// string area runs out (60,000 bytes, of which the two channels and the
// file names take 1,448). In the blank-to-underscore loop the left part's
// copy is given back once the first join has used it, so a name of a
// x-es, a blank and 2,000 y-es is limited by upper-casing and trimming it
// (three copies of the field at once), not by the loop; and the name under
// construction keeps its room until the next object name.
TEST(Shortcuts, ObjectNamesTakeTheirRoomUpToTheExactPoint) {
  const std::string marker = "//  **  Name of Morrowdraft object: ";
  const auto name_then_fields = [&](std::size_t first, std::size_t second) {
    return marker + std::string(10000, 'x') + " y\r\n" + std::string(first, 'q') + "\r\n" + std::string(second, 'r') + "\r\n";
  };
  const struct {
    const char* what;
    std::string scene;
    int status;
  } cases[] = {
      {"a name the loop once refused", marker + std::string(15000, 'x') + " y\r\n", 0},
      {"the longest name with 2,000 y-es", marker + std::string(17513, 'x') + " " + std::string(2000, 'y') + "\r\n", 0},
      {"one byte more", marker + std::string(17514, 'x') + " " + std::string(2000, 'y') + "\r\n", 14},
      // The name variable holds 10,001 bytes (10,004 of room) after the
      // name: beside it and a field of 28,000, the next field can have
      // 20,544 bytes.
      {"the longest field beside the name kept", name_then_fields(28000, 20544), 0},
      {"one byte more beside the name kept", name_then_fields(28000, 20545), 14},
  };
  for (const auto& c : cases) EXPECT_EQ(converted_both_ways(c.scene, {}, c.what).status, c.status) << c.what;
}

// The count row as the converter shows it, straight through the console:
// one more at the same place each time, with polls between, the clock
// moving on (so that the terminal is drawn as time passes, and the drawing
// falls at the same calls both ways), carries through every digit, the
// same count twice, a field that overflows, the cursor moved elsewhere and
// text shown between two rows, another picture at the same place, rows
// near the bottom that scroll, the same row at another column, a report at
// the end.
struct CountRowRun {
  int status = -1;
  std::string shown;
  std::string cursors;  // row and column after each row shown
  std::uint64_t inline_rows = 0;
};

CountRowRun show_count_rows(bool on_terminal, bool shortcuts) {
  FakeHost host;
  host.clock_us = 0;
  host.display = on_terminal;
  host.stdout_console = on_terminal;
  host.stdin_console = on_terminal;
  host.keyboard = " ";  // for the key wait after the report
  runtime::Runtime rt(host, runtime::RuntimeOptions{runtime::kStringAreaBytes, shortcuts});
  const runtime::StringValue row_picture = runtime::StringValue::literal("########### triangles processed.");
  const runtime::StringValue small_picture = runtime::StringValue::literal("##### rows of the screen shown.");
  runtime::shortcut_counts.fill(0);
  runtime::Console& c = rt.console;
  CountRowRun run;
  run.status = testing_support::run_to_end([&] {
                 rt.start();
                 c.clear_screen();
                 runtime::Single count = 0;
                 const auto rows = [&](int n, int row, const runtime::StringValue& picture, int column = 1) {
                   for (int i = 0; i < n; ++i) {
                     count += 1;
                     if (i % 3 == 0) c.poll_key();
                     if (i % 7 == 0) *host.clock_us += 9'000;  // a drawing due every few rows
                     c.show_picture_at(row, column, picture, count);
                     run.cursors += std::to_string(c.cursor_row()) + "," + std::to_string(c.cursor_column()) + " ";
                   }
                 };
                 rows(1200, 3, row_picture);
                 c.show_picture_at(3, 1, row_picture, count);  // the same count again
                 c.move_cursor(2, 1);
                 c.show_text(rt.strings.make("Converting Object :NEXT"));
                 rows(300, 3, row_picture);
                 count = 99'990;
                 rows(20, 3, small_picture);  // into "%100000"
                 rows(30, 24, row_picture);   // the region's last row: each line end scrolls
                 rows(30, 25, row_picture);   // the status row
                 rows(30, 3, row_picture);
                 rows(30, 3, row_picture, 12);  // the same row further on
                 c.show_picture_at(3, 1, row_picture, -1);  // "-1": formatted anew
                 c.show_picture(row_picture, count);
                 rows(30, 3, row_picture);
                 c.move_cursor(300, 1);  // error 5: the report below the rows
               }).value().status;
  run.shown = on_terminal ? host.display_bytes : host.stdout_bytes;
  run.inline_rows = runtime::shortcut_counts[static_cast<std::size_t>(runtime::Shortcut::count_row_inline)];
  return run;
}

TEST(Shortcuts, TheCountRowShownInlineShowsWhatThePlainWayShows) {
  for (const bool on_terminal : {false, true}) {
    const CountRowRun quick = show_count_rows(on_terminal, true);
    const CountRowRun plain = show_count_rows(on_terminal, false);
    EXPECT_EQ(quick.status, 5) << on_terminal;
    EXPECT_EQ(quick.status, plain.status) << on_terminal;
    EXPECT_EQ(quick.shown, plain.shown) << on_terminal;
    EXPECT_EQ(quick.cursors, plain.cursors) << on_terminal;
    // Nearly every row the inline way.
    EXPECT_GT(quick.inline_rows, 1000u) << on_terminal;
    EXPECT_EQ(plain.inline_rows, 0u) << on_terminal;
  }
}

TEST(Shortcuts, WithThemOffNoneRuns) {
  // A scene that calls on every shortcut: triangles, names with blanks, a
  // quoted field and one longer than a short text, on a terminal and
  // redirected, with keys typed ahead.
  const std::string scene = triangles(200) + "//  **  Name of Morrowdraft object: a long name, " +
                            std::string(300, 'l') + "\r\n\"quoted\"\r\n" + triangles(2) + quoted_triangles(120);
  const auto counts_of_a_run = [&](bool shortcuts, const Setting& setting) {
    runtime::shortcut_counts.fill(0);
    convert_scene(scene, setting, shortcuts);
    return runtime::shortcut_counts;
  };
  const std::vector<Setting> settings = {{}, {true, "ab", runtime::kStringAreaBytes}};
  auto taken_on = runtime::shortcut_counts;
  taken_on.fill(0);
  for (const Setting& setting : settings) {
    for (const std::uint64_t n : counts_of_a_run(false, setting)) EXPECT_EQ(n, 0u) << setting.on_terminal;
    const auto on = counts_of_a_run(true, setting);
    for (std::size_t i = 0; i < on.size(); ++i) taken_on[i] += on[i];
  }
  // Each one is counted where it is taken, so that the test above means
  // something.
  // (Blocks are gathered only where room can be set aside for them.)
  TempDir dir;
  const bool gathering = testing_support::room_can_be_set_aside(dir);
  for (std::size_t i = 0; i < taken_on.size(); ++i) {
    const bool needs_room = i == static_cast<std::size_t>(runtime::Shortcut::gathered_blocks) ||
                            i == static_cast<std::size_t>(runtime::Shortcut::joined_block);
    if (!needs_room || gathering) {
      EXPECT_GT(taken_on[i], 0u) << "shortcut " << i;
    }
  }
}

}  // namespace
