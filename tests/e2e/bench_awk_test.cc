// The benchmark's yardstick, bench/facetup.awk, and its scenes from
// bench/gen_scene: a speed comparison with the awk script means something
// only while the two write the same raw file from the same scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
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

struct Outcome {
  int status = -1;
  std::string raw;
};

class BenchAwkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("mawk") || !have("python3")) GTEST_SKIP() << "needs mawk and python3";
  }

  // Generates a scene of `size` bytes and of a shape into scene.pov.
  void generate(const std::string& size, int seed, const std::string& shape = "typical") {
    ASSERT_EQ(shell("python3 '" + kBench + "/gen_scene' --seed " + std::to_string(seed) + " --shape " + shape + " " +
                    size + " '" + (dir / "scene.pov").string() + "'"),
              0);
  }

  Outcome facetup() {
    std::filesystem::remove(dir / "SCENE.raw");
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = dir.path();
    const auto r = run_facetup(o);
    return {r.exit_status, read_file(dir / "SCENE.raw")};
  }

  Outcome awk() {
    const int status = shell("cd '" + dir.path().string() + "' && LC_ALL=C mawk -f '" + kBench +
                             "/facetup.awk' scene.pov >awk.raw 2>/dev/null");
    return {status, read_file(dir / "awk.raw")};
  }

  TempDir dir;
};

TEST_F(BenchAwkTest, GeneratedScenesGiveFacetupsRawFile) {
  const std::vector<std::pair<std::string, int>> scenes = {
      {"typical", 1}, {"typical", 2}, {"typical", 3}, {"long-names", 1}, {"long-fields", 1}};
  for (const auto& [shape, seed] : scenes) {
    SCOPED_TRACE(shape + ", seed " + std::to_string(seed));
    generate("300k", seed, shape);
    const Outcome f = facetup();
    const Outcome a = awk();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(a.status, 0);
    EXPECT_GT(f.raw.size(), shape == "long-fields" ? 10000u : 100000u);
    EXPECT_TRUE(a.raw == f.raw) << "awk wrote " << a.raw.size() << " bytes, facetup " << f.raw.size();
  }
}

// Small scenes at the edges of the field and recognition rules, where a
// quick awk script is most likely to part from facetup.
TEST_F(BenchAwkTest, EdgesOfTheRulesAgree) {
  const std::vector<std::pair<std::string, std::string>> scenes = {
      {"empty scene", ""},
      {"the example scene", read_file(std::string(FACETUP_SOURCE_DIR) + "/examples/scene.pov")},
      {"names: empty, blanks, tab, comma, indented, cut at byte 36",
       kMarker + "\r\n" + kMarker + "  My Red  box  \r\n\t  " + kMarker + " a\tb\r\n" + kMarker +
           " left, right triangle\r\nx " + kMarker + " Off by two\r\n"},
      {"a triangle right behind a triangle",
       "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\ntriangle { <a>, <b>, <c>\r\n}\r\n"},
      {"blanks, tabs and empty vertices",
       "\t triangle {  < 1 2 3 >  ,\t<>   ,  x>y  \r\n   }   \r\n\r\n  \r\n,,\r\n"},
      {"a last line without a line end", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}"},
      {"a scene ending inside a triangle", "triangle { <1 2 3>, <4 5 6>\r\n"},
      {"a vertex without its closing bracket", "triangle { <1 2 3>, <4 5 6>, <7 8 9\r\n}\r\n"},
      // The script writes an ordinary triangle line at once and takes every
      // other line with something in it field by field: lines that look
      // ordinary but are not.
      {"names with blanks, tabs and trailing blanks",
       "  " + kMarker + "  My Red  box \t  \r\n" + kMarker + "\tTab Name\r\n" + kMarker + "       \r\n"},
      {"a marker and an opener in one line", kMarker + " Box, triangle { <1>, <2>, <3>\r\n}\r\n"},
      {"a marker in a vertex field, which is never examined",
       "triangle { <1 2 3>, " + kMarker + " Box <4 5 6>, <7 8 9>\r\n}\r\n"},
      {"the opener in a line's second field", "x, triangle { <1>, <2>\r\n <3>  \r\n}\r\n"},
      {"the field right after a triangle, on the same line",
       "triangle { <1 2 3>, <4 5 6>, <7 8 9>, triangle { <a>, <b>, <c>\r\n}\r\n"},
      {"a triangle over three lines", "triangle { <1>\r\n\t<2>\r\n  <3>   \r\n}\r\n"},
      {"vertices without an opening bracket",
       "  triangle { 1 2 3>, \t x>y , \t>\r\n}\r\ntriangle { <1>,>,<2>\r\n}\r\n"},
      {"a closing bracket before the opening one", "triangle { <1>, 4>5<, <6>\r\n}\r\n"},
      {"an empty vertex field between commas", "triangle { <1>,,<3>\r\n}\r\n"},
      {"an empty line as a vertex field", "triangle { <1>, <2>\r\n\r\n"},
      {"carriage returns inside lines",
       "triangle { <1 2 3>\r<4 5 6>, <7 8 9>\r\n}\r\ntriangle { <1>, <2>\r<3>, <4>\r\n}\r\n" + kMarker + " a\rb\r\nx\r\r\ntriangle { <1>\r\r\n"},
      {"a last line ending in a carriage return alone", "triangle { <1>, <2>, <3>\r"},
      {"a scene ending after its opener", "triangle { <1 2 3>"},
  };
  for (const auto& [what, scene] : scenes) {
    SCOPED_TRACE(what);
    write_file(dir / "scene.pov", scene);
    const Outcome f = facetup();
    const Outcome a = awk();
    EXPECT_EQ(a.status, f.status);
    EXPECT_EQ(a.raw, f.raw);
  }
}

// A line feed that does not follow a carriage return ends a field as CR LF
// does: the script reads such a scene as facetup reads it written with CR LF.
TEST_F(BenchAwkTest, LoneLineFeedsEndFieldsAsCrLfDoes) {
  const auto with_cr_lf = [](const std::string& scene) {
    std::string out;
    for (std::size_t i = 0; i < scene.size(); ++i) {
      if (scene[i] == '\n' && (i == 0 || scene[i - 1] != '\r')) out += '\r';
      out += scene[i];
    }
    return out;
  };
  generate("100k", 4);
  std::string generated = read_file(dir / "scene.pov");
  std::erase(generated, '\r');
  const std::vector<std::pair<std::string, std::string>> scenes = {
      {"a generated scene with line feeds alone", generated},
      {"line feeds and CR LF mixed",
       "triangle { <1 2 3>, <4 5 6>\n<7 8 9>\r\n}\n\n" + kMarker + " Lf  name  \n\r\ntriangle {<1>\n\r<2>"},
      {"a line feed before a carriage return", "triangle { <1>\n\r<2>, <3>\n}\n"},
      {"an empty line as a vertex field", "triangle { <1>, <2>\n\n"},
  };
  for (const auto& [what, scene] : scenes) {
    SCOPED_TRACE(what);
    write_file(dir / "scene.pov", with_cr_lf(scene));
    const Outcome f = facetup();
    write_file(dir / "scene.pov", scene);
    const Outcome a = awk();
    EXPECT_EQ(a.status, f.status);
    EXPECT_TRUE(a.raw == f.raw) << "awk wrote " << a.raw.size() << " bytes, facetup " << f.raw.size();
  }
}

TEST_F(BenchAwkTest, SameSizeAndSeedGiveTheSameScene) {
  generate("200k", 7);
  const std::string first = read_file(dir / "scene.pov");
  generate("200k", 7);
  EXPECT_TRUE(read_file(dir / "scene.pov") == first);
  generate("200k", 8);
  EXPECT_FALSE(read_file(dir / "scene.pov") == first);
  // It stops at the first object end past the size asked for.
  EXPECT_GE(first.size(), 200000u);
  EXPECT_LT(first.size(), 400000u);
  EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
}

// The two shapes hard on a converter's slow paths hold what they are named
// for: names of 250 to 700 bytes, one every four triangles; comment lines of
// about 20 KB, one before every object.
TEST_F(BenchAwkTest, ShapesHoldLongNamesAndLongFields) {
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  };
  generate("300k", 1, "long-names");
  const std::vector<std::string> raw = lines_of(facetup().raw);
  ASSERT_GT(raw.size(), 100u);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i % 5 == 0) {
      EXPECT_GE(raw[i].size(), 250u) << "line " << i;
      EXPECT_LE(raw[i].size(), 700u) << "line " << i;
      EXPECT_EQ(raw[i].find("    "), std::string::npos) << "line " << i;
    } else {
      EXPECT_TRUE(raw[i].ends_with("    ")) << "line " << i << " is no triangle";
    }
  }

  generate("300k", 1, "long-fields");
  std::size_t comments = 0, markers = 0;
  for (const std::string& line : lines_of(read_file(dir / "scene.pov"))) {
    if (line.starts_with("// ") && line.size() > 1000) {
      ++comments;
      EXPECT_GE(line.size(), 19000u);
      EXPECT_LE(line.size(), 21003u);
      EXPECT_EQ(line.find(','), std::string::npos);
    }
    if (line.find(kMarker) != std::string::npos) ++markers;
  }
  EXPECT_GT(comments, 10u);
  EXPECT_EQ(comments, markers);
}

}  // namespace
