// The benchmark's yardstick, bench/facetup.awk, and its scenes from
// bench/gen_scene: a speed comparison with the awk script means something
// only while the two write the same raw file from the same scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::run_facetup;
using testing_support::RunOptions;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kBench = std::string(FACETUP_SOURCE_DIR) + "/bench";
const std::string kMarker = "//  **  Name of Morrowdraft object:";

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The exit status of a shell command.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Outcome {
  int status = -1;
  std::string raw;
};

class BenchAwkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("mawk") || !have("python3")) GTEST_SKIP() << "needs mawk and python3";
  }

  // Generates a scene of `size` bytes into scene.pov.
  void generate(const std::string& size, int seed) {
    ASSERT_EQ(shell("python3 '" + kBench + "/gen_scene' --seed " + std::to_string(seed) + " " + size + " '" +
                    (dir / "scene.pov").string() + "'"),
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
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    generate("300k", seed);
    const Outcome f = facetup();
    const Outcome a = awk();
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(a.status, 0);
    EXPECT_GT(f.raw.size(), 100000u);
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

}  // namespace
