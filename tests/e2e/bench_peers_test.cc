// The benchmark's peers from bench/peers: the plain C++ yardstick and the
// I/O floor. A comparison with either means something only while it writes
// facetup's raw file and facetup's redirected output byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/shell.h"

namespace {

using testing_support::read_file;
using testing_support::have;
using testing_support::run_facetup;
using testing_support::shell;
using testing_support::RunOptions;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kBench = std::string(FACETUP_SOURCE_DIR) + "/bench";
const std::string kMarker = "//  **  Name of Morrowdraft object:";
constexpr std::size_t kYardstickRead = 1 << 20;


struct Outcome {
  int status = -1;
  std::string raw;
  std::string out;
};

// Passed-over lines of `length` bytes in all, ending in CR LF.
std::string padding(std::size_t length) {
  std::string text;
  while (length - text.size() > 1000) text += "// " + std::string(995, 'p') + "\r\n";
  const std::size_t rest = length - text.size();
  return text + (rest >= 2 ? std::string(rest - 2, 'p') + "\r\n" : std::string(rest, '\n'));
}

class BenchPeersTest : public ::testing::Test {
 protected:
  void generate(const std::string& size, int seed, const std::string& shape = "typical") {
    if (!have("python3")) GTEST_SKIP() << "needs python3";
    ASSERT_EQ(shell("python3 '" + kBench + "/gen_scene' --seed " + std::to_string(seed) + " --shape " + shape + " " +
                    size + " '" + (dir / "scene.pov").string() + "'"),
              0);
  }

  Outcome run(std::vector<std::string> arguments, std::optional<std::filesystem::path> binary) {
    std::filesystem::remove(dir / "SCENE.raw");
    RunOptions o;
    o.arguments = std::move(arguments);
    o.directory = dir.path();
    o.binary = std::move(binary);
    const auto r = run_facetup(o);
    return {r.exit_status, read_file(dir / "SCENE.raw"), r.stdout_bytes};
  }

  Outcome facetup() { return run({"scene"}, std::nullopt); }
  Outcome yardstick() { return run({"scene"}, YARDSTICK_BINARY); }

  // Facetup's ends and bytes, and the yardstick's: the same raw file and
  // status; the same output, where facetup's ends in an error report the
  // output before it.
  void expect_yardstick_agrees() {
    const Outcome f = facetup();
    const Outcome y = yardstick();
    EXPECT_EQ(y.status, f.status);
    EXPECT_TRUE(y.raw == f.raw) << "the yardstick wrote " << y.raw.size() << " raw bytes, facetup " << f.raw.size();
    if (f.status == 0) {
      EXPECT_TRUE(y.out == f.out) << "the yardstick wrote " << y.out.size() << " bytes of output, facetup "
                                  << f.out.size();
    } else {
      EXPECT_EQ(y.out + "\r\n", f.out.substr(0, y.out.size() + 2));
    }
  }

  TempDir dir;
};

TEST_F(BenchPeersTest, YardstickWritesFacetupsBytesOnGeneratedScenes) {
  const std::vector<std::pair<std::string, int>> scenes = {
      {"typical", 1}, {"typical", 2}, {"typical", 3}, {"long-names", 1}, {"long-fields", 1}};
  for (const auto& [shape, seed] : scenes) {
    SCOPED_TRACE(shape + ", seed " + std::to_string(seed));
    generate("300k", seed, shape);
    expect_yardstick_agrees();
  }
  // More than one of its reads, the scene's lines ended by LF alone.
  generate("3M", 4);
  expect_yardstick_agrees();
  std::string scene = read_file(dir / "scene.pov");
  std::erase(scene, '\r');
  write_file(dir / "scene.pov", scene);
  expect_yardstick_agrees();
}

TEST_F(BenchPeersTest, YardstickAgreesOnTheEdgesOfTheRules) {
  const std::string long_field = "// " + std::string(32763, 'x');
  const std::vector<std::pair<std::string, std::string>> scenes = {
      {"empty scene", ""},
      {"the example scene", read_file(std::string(FACETUP_SOURCE_DIR) + "/examples/scene.pov")},
      {"names: empty, blanks, tab, comma, indented, cut at byte 36",
       kMarker + "\r\n" + kMarker + "  My Red  box  \r\n\t  " + kMarker + " a\tb\r\n" + kMarker +
           " left, right triangle\r\nx " + kMarker + " Off by two\r\n"},
      // 19 bytes of "Converting Object :" and a name of 61 bytes fill the
      // row; a longer name starts on a line of its own.
      {"names that fit the row and names that do not",
       kMarker + " " + std::string(61, 'a') + "\r\n" + kMarker + " " + std::string(62, 'b') + "\r\n" + kMarker +
           " " + std::string(700, 'c') + "\r\n" + kMarker + " \t" + std::string(59, 'd') + "\r\n"},
      {"a triangle right behind a triangle",
       "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\ntriangle { <a>, <b>, <c>\r\n}\r\n"},
      {"blanks, tabs and empty vertices",
       "\t triangle {  < 1 2 3 >  ,\t<>   ,  x>y  \r\n   }   \r\n\r\n  \r\n,,\r\n"},
      {"a marker and an opener in one field", kMarker + " Box triangle { <1>, <2>, <3>\r\n}\r\n"},
      {"a marker in a vertex field", "triangle { <1 2 3>, " + kMarker + " Box <4 5 6>, <7 8 9>\r\n}\r\n"},
      {"a triangle over three lines", "triangle { <1>\r\n\t<2>\r\n  <3>   \r\n}\r\n"},
      {"vertices without an opening bracket", "  triangle { 1 2 3>, \t x>y , \t>\r\n}\r\n"},
      {"carriage returns and line feeds alone",
       "triangle { <1 2 3>\r<4 5 6>, <7 8 9>\n}\n\r" + kMarker + " a\rb\n\n\r\r\ntriangle { <1>\r\r\n<2>\n"},
      {"a last line without a line end", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}"},
      {"a last line ending in a carriage return alone", "triangle { <1>, <2>, <3>\r"},
      {"a last field after a comma, then nothing", "triangle { <1>, <2>, <3>,"},
      {"a last field of a tab", "triangle { <1>, <2>, <3>\r\n\t"},
      {"a passed-over field of the longest length", long_field + "\r\n" + kMarker + " after\r\n"},
      // The faults facetup reports, where the yardstick stops too.
      {"a scene ending inside a triangle", "triangle { <1 2 3>, <4 5 6>\r\n"},
      {"a scene ending after its opener", "triangle { <1 2 3>"},
      {"a scene ending in blanks", "triangle { <1>, <2>, <3>\r\n}\r\n   "},
      {"a vertex without its closing bracket", "triangle { <1 2 3>, <4 5 6>, <7 8 9\r\n}\r\n"},
      {"a closing bracket before the opening one", "triangle { <1>, 4>5<, <6>\r\n}\r\n"},
      {"a field one byte too long", long_field + "x\r\n"},
  };
  for (const auto& [what, scene] : scenes) {
    SCOPED_TRACE(what);
    write_file(dir / "scene.pov", scene);
    expect_yardstick_agrees();
  }
}

// The yardstick reads a megabyte at a time: the fields and line ends that
// straddle the end of its first read.
TEST_F(BenchPeersTest, YardstickAgreesAcrossItsReads) {
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
      {"CR LF split", {"triangle { <1>, <2>\r", "\n<3>\r\n}\r\n"}},
      {"a CR alone at the end of the read", {"triangle { <1>, <2>\r", "<3>\r\n}\r\n"}},
      {"a vertex split", {"triangle { <1>, <2 3", " 4>, <5>\r\n}\r\n"}},
      {"a name split", {kMarker + " Part  one", " two\r\n"}},
      {"a comma at the end of the read", {"triangle { <1>,", " <2>, <3>\r\n}\r\n"}},
      {"a line end at the end of the read", {"triangle { <1>, <2>, <3>\r\n", "}\r\n"}},
  };
  for (const auto& [what, halves] : cases) {
    SCOPED_TRACE(what);
    const auto& [before, after] = halves;
    write_file(dir / "scene.pov", padding(kYardstickRead - before.size()) + before + after);
    expect_yardstick_agrees();
  }
}

// The floor writes as many bytes as facetup, from memory, in facetup's
// pieces or in the pieces asked for, reading nothing but the scene.
TEST_F(BenchPeersTest, IoFloorWritesFacetupsByteCountsInItsPieces) {
  generate("2M", 5);
  const Outcome f = facetup();
  ASSERT_EQ(f.status, 0);
  struct Pattern {
    std::string option;
    std::size_t read, raw, log;
  };
  const std::vector<Pattern> patterns = {{"", 64 << 10, 256 << 10, 64 << 10},
                                         {"--calls 1048576 ", 1 << 20, 1 << 20, 1 << 20}};
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.option.empty() ? "facetup's pieces" : p.option);
    const std::string floor = std::string(IO_FLOOR_BINARY) + "' " + p.option + "scene.pov SCENE.raw " +
                              std::to_string(f.raw.size()) + " " + std::to_string(f.out.size()) + " >floor.log";
    std::filesystem::remove(dir / "SCENE.raw");
    ASSERT_EQ(shell("cd '" + dir.path().string() + "' && '" + floor), 0);
    EXPECT_EQ(read_file(dir / "SCENE.raw").size(), f.raw.size());
    EXPECT_EQ(read_file(dir / "floor.log").size(), f.out.size());

    if (!have("strace")) GTEST_SKIP() << "its reads and writes need strace";
    // (The leak check of a sanitized build cannot run under strace.)
    ASSERT_EQ(shell("cd '" + dir.path().string() +
                    "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=openat,read,write -o calls.txt '" + floor),
              0);
    // The sizes of the reads and writes of every file it opens and of
    // standard output, and where the first write of the raw file and the
    // last read of the scene came.
    std::map<std::string, std::vector<std::size_t>> sizes;
    std::map<std::string, std::string> named = {{"1", "log"}};  // descriptors
    std::size_t first_raw_write = 0, last_scene_read = 0, line_number = 0;
    std::istringstream calls(read_file(dir / "calls.txt"));
    bool started = false;  // past the loader's files
    for (std::string line; std::getline(calls, line); ++line_number) {
      const std::size_t result = line.rfind("= ");
      if (result == std::string::npos) continue;
      const std::string value = line.substr(result + 2, line.find(' ', result + 2) - result - 2);
      if (line.starts_with("openat(")) {
        started = started || line.find("\"scene.pov\"") != std::string::npos;
        if (!started) continue;
        const std::size_t name = line.find('"');
        named[value] = line.substr(name + 1, line.find('"', name + 1) - name - 1);
        continue;
      }
      const std::size_t open = line.find('('), comma = line.find(',');
      if (open == std::string::npos || comma == std::string::npos) continue;
      const auto fd = named.find(line.substr(open + 1, comma - open - 1));
      if (!started || fd == named.end()) continue;
      sizes[line.substr(0, open) + " " + fd->second].push_back(std::stoul(value));
      if (fd->second == "SCENE.raw" && first_raw_write == 0) first_raw_write = line_number;
      if (fd->second == "scene.pov") last_scene_read = line_number;
    }
    const auto expect_pieces = [](const std::vector<std::size_t>& got, std::size_t piece, std::size_t total) {
      ASSERT_FALSE(got.empty());
      std::size_t sum = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (i + 1 < got.size()) {
          EXPECT_EQ(got[i], piece) << "piece " << i;
        }
        sum += got[i];
      }
      EXPECT_EQ(sum, total);
    };
    std::vector<std::size_t>& reads = sizes["read scene.pov"];
    ASSERT_GT(reads.size(), 2u);
    EXPECT_EQ(reads.back(), 0u);  // the read that finds the end
    reads.pop_back();
    expect_pieces(reads, p.read, read_file(dir / "scene.pov").size());
    expect_pieces(sizes["write SCENE.raw"], p.raw, f.raw.size());
    expect_pieces(sizes["write log"], p.log, f.out.size());
    EXPECT_EQ(sizes.size(), 3u) << "nothing else read or written";
    // It keeps pace with the scene rather than writing everything at the end.
    EXPECT_LT(first_raw_write, last_scene_read);
  }
}

}  // namespace
