// The converter end to end: the real binary on real files, its redirected
// output compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_facetup;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kUsage =
    "FACETUP.EXE Version0.1b\r\n"
    "Inputs from Morrowdraft generated POV-Ray scene files,\r\n"
    "Outputs raw triangle data for processing through meshsmith.\r\n"
    "Usage FACETUP infile [.ext]\r\n"
    "  Output file will be the root of the input filename, with .raw extension.\r\n";

// The same usage text as plain lines, as --help writes it, and the line
// --version writes; on Windows, whose download holds the manual as a text
// file, they end in CR LF.
#if defined(_WIN32)
#define LINE_END "\r\n"
const std::string kManualPointer = "The manual: MANUAL.txt, beside facetup.exe" LINE_END;
#else
#define LINE_END "\n"
const std::string kManualPointer = "The manual: man facetup" LINE_END;
#endif
const std::string kHelp = "FACETUP.EXE Version0.1b" LINE_END
                          "Inputs from Morrowdraft generated POV-Ray scene files," LINE_END
                          "Outputs raw triangle data for processing through meshsmith." LINE_END
                          "Usage FACETUP infile [.ext]" LINE_END
                          "  Output file will be the root of the input filename, with .raw extension." LINE_END +
                          kManualPointer;
const std::string kVersionLine = "facetup " FACETUP_VERSION LINE_END;

const std::string kMarker = "//  **  Name of Morrowdraft object:";

std::string row1(std::string_view in, std::string_view out) {
  return "FACETUP: Processing " + std::string(in) + " as " + std::string(out) + "\r\n";
}

std::string count_row(int n) {
  std::string digits = std::to_string(n);
  return std::string(11 - digits.size(), ' ') + digits + " triangles processed.\r\n";
}

// The report of an error, whatever call site it names.
void expect_report(const std::string& output, std::string_view text) {
  const std::regex report("\r\n" + std::string(text) + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  EXPECT_TRUE(std::regex_search(output, report)) << "output: " << output;
}

class ConvertTest : public ::testing::Test {
 protected:
  TempDir dir;

  RunResult run(std::vector<std::string> args, std::optional<std::string> keys = std::nullopt) {
    RunOptions o;
    o.arguments = std::move(args);
    o.directory = dir.path();
    o.stdin_bytes = std::move(keys);
    return run_facetup(o);
  }
  void put(std::string_view name, std::string_view bytes) { write_file(dir / name, bytes); }
  std::string get(std::string_view name) { return read_file(dir / name); }
  bool has(std::string_view name) { return fs::exists(dir / name); }
};

TEST_F(ConvertTest, UsageTextWithoutArgument) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"   "}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.stdout_bytes, kUsage);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST_F(ConvertTest, HelpAndVersionRequests) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
  };
  const Case cases[] = {
      {{"--help"}, kHelp},
      {{"-h"}, kHelp},
      {{"/?"}, kHelp},
      {{"--version"}, kVersionLine},
  };
  for (const Case& c : cases) {
    for (const bool to_pipe : {false, true}) {
      TempDir d;
      RunOptions o;
      o.arguments = c.args;
      o.directory = d.path();
      o.stdout_to_pipe = to_pipe;
      const RunResult r = run_facetup(o);
      EXPECT_EQ(r.exit_status, 0) << c.args[0];
      EXPECT_EQ(r.stdout_bytes, c.answer) << c.args[0];
      EXPECT_TRUE(fs::is_empty(d.path())) << c.args[0];
    }
  }
  // Nowhere to write the answer to: the program ends as it would have.
  RunOptions o;
  o.arguments = {"--help"};
  o.directory = dir.path();
  o.closed_streams = {0, 1, 2};
  EXPECT_EQ(run_facetup(o).exit_status, 0);
}

// Only the whole command line, exactly as written, asks; anything else is a
// scene's name.
TEST_F(ConvertTest, NearlyARequestIsAFileName) {
  const std::vector<std::string> cases[] = {
      {"--HELP"}, {"-help"}, {" -h"}, {"-h "}, {"--help", "x"}, {"-h", "-h"}, {"--Version"}, {"--version", "x"},
  };
  for (const std::vector<std::string>& args : cases) {
    const RunResult r = run(args);
    expect_report(r.stdout_bytes, "[A-Za-z/ ]+");
    EXPECT_NE(r.exit_status, 0) << args[0];
  }
  put("-h.pov", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n");
  const RunResult r = run({"-h.pov"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.stdout_bytes, row1("-H.POV", "-H.raw") + count_row(1));
}

TEST_F(ConvertTest, VersionMatchesTheManualPage) {
  const std::string page = read_file(fs::path(FACETUP_SOURCE_DIR) / "facetup.1");
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_NE(title.find("\"facetup " FACETUP_VERSION "\""), std::string::npos) << title;
  EXPECT_EQ(run({"--version"}).stdout_bytes, kVersionLine);
}

TEST_F(ConvertTest, ConvertsTheBundledSample) {
  fs::copy_file(fs::path(FACETUP_SOURCE_DIR) / "examples/scene.pov", dir / "scene.pov");
  const RunResult r = run({"scene"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(get("SCENE.raw"), read_file(fs::path(FACETUP_SOURCE_DIR) / "examples/scene.expected.raw"));
  EXPECT_EQ(r.stdout_bytes, row1("SCENE.pov", "SCENE.raw") + "Converting Object :RED_BOX\r\n" + count_row(1) +
                                count_row(2) + "Converting Object :FLOOR_PLATE_2\r\n" + count_row(3) + count_row(4));
}

struct NamingCase {
  std::vector<std::string> args;
  std::string scene_file;   // what exists, relative to the test folder
  std::string run_in;       // subfolder to run in
  std::string shown_in, shown_out;
  std::string raw_file;     // where the raw output lands
};

TEST_F(ConvertTest, FileNaming) {
  const NamingCase cases[] = {
      {{"scene"}, "scene.pov", "", "SCENE.pov", "SCENE.raw", "SCENE.raw"},
      {{"scene.pov"}, "scene.pov", "", "SCENE.POV", "SCENE.raw", "SCENE.raw"},
      {{"Scene.Txt"}, "scene.txt", "", "SCENE.TXT", "SCENE.raw", "SCENE.raw"},
      {{"scene."}, "scene", "", "SCENE.", "SCENE.raw", "SCENE.raw"},
      {{"..\\scene.pov"}, "scene.pov", "sub", "..\\SCENE.POV", "..\\SCENE.raw", "SCENE.raw"},
      {{"../scene"}, "scene.pov", "sub", "../SCENE.pov", "../SCENE.raw", "SCENE.raw"},
      {{"dir.v2\\scene.pov"}, "dir.v2/scene.pov", "", "DIR.V2\\SCENE.POV", "DIR.V2\\SCENE.raw", "dir.v2/SCENE.raw"},
  };
  for (const NamingCase& c : cases) {
    TempDir d;
    fs::create_directories(d / "sub");
    fs::create_directories((d / c.scene_file).parent_path());
    write_file(d / c.scene_file, "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n");
    RunOptions o;
    o.arguments = c.args;
    o.directory = d / c.run_in;
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, 0) << c.args[0] << ": " << r.stdout_bytes;
    EXPECT_EQ(r.stdout_bytes, row1(c.shown_in, c.shown_out) + count_row(1)) << c.args[0];
    EXPECT_EQ(read_file(d / c.raw_file), "1 2 3    4 5 6    7 8 9    \r\n") << c.args[0];
    // The raw file is created under the spelling its name was derived with.
    bool spelled = false;
    for (const auto& e : fs::directory_iterator((d / c.raw_file).parent_path()))
      spelled |= e.path().filename() == fs::path(c.raw_file).filename();
    EXPECT_TRUE(spelled) << c.args[0];
  }
}

TEST_F(ConvertTest, NamingErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"missing"}, "File not found"},
      {{"longname9"}, "Bad file name"},
      {{"scene", "other"}, "Bad file name"},
      {{" \t"}, "Bad file name"},
      {{"cons:"}, "Bad file mode"},
      {{"nodir\\scene"}, "Path not found"},
      {{"a+b"}, "Bad file name"},
  };
  for (const Case& c : cases) {
    TempDir d;
    RunOptions o;
    o.arguments = c.args;
    o.directory = d.path();
    const RunResult r = run_facetup(o);
    expect_report(r.stdout_bytes, c.text);
    EXPECT_NE(r.exit_status, 0) << c.args[0];
    EXPECT_TRUE(fs::is_empty(d.path())) << c.args[0] << ": no output file may be created";
  }
}

TEST_F(ConvertTest, RawExtensionRefusesToOverwriteTheInput) {
  const std::string scene = "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n";
  put("scene.raw", scene);
  const RunResult r = run({"scene.raw"});
  EXPECT_EQ(r.exit_status, 55);
  expect_report(r.stdout_bytes, "File already open");
  EXPECT_EQ(get("scene.raw"), scene);
}

TEST_F(ConvertTest, ObjectNames) {
  const std::string long_name(70, 'n');
  put("scene.pov", kMarker + " My Red  Box\r\n" + "  " + kMarker + "\r\n" + "x " + kMarker + "abcdefgh\r\n" + kMarker +
                       " tab\there , rest\r\n" + kMarker + long_name + "\r\n");
  const RunResult r = run({"scene"});
  EXPECT_EQ(r.exit_status, 0);
  // The third marker stands behind "x ": the name is still cut at position 36.
  EXPECT_EQ(get("SCENE.raw"), "MY_RED__BOX\r\n\r\nT:ABCDEFGH\r\nTAB\tHERE\r\n" + std::string(70, 'N') + "\r\n");
  // A name too long for row 2 starts a new line.
  EXPECT_EQ(r.stdout_bytes, row1("SCENE.pov", "SCENE.raw") + "Converting Object :MY_RED__BOX\r\n" +
                                "Converting Object :\r\n" + "Converting Object :T:ABCDEFGH\r\n" +
                                "Converting Object :TAB\tHERE\r\n" + "Converting Object :\r\n" +
                                std::string(70, 'N') + "\r\n");
}

TEST_F(ConvertTest, Triangles) {
  struct Case {
    std::string scene;
    std::string raw;
    int triangles;
  };
  const Case cases[] = {
      // The usual export: the closing brace line follows each triangle.
      {"triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n", "1 2 3    4 5 6    7 8 9    \r\n", 1},
      // A triangle on the very next line is not lost.
      {"triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\ntriangle { <a>, <b>, <c>\r\n}\r\n",
       "1 2 3    4 5 6    7 8 9    \r\na    b    c    \r\n", 2},
      // Empty vertex, '>' without '<', vertex texts keep their case.
      {"triangle { <>, Ab>, <Cd>\r\n}\r\n", "    Ab    Cd    \r\n", 1},
      // A capital T is no triangle.
      {"Triangle { <1>, <2>, <3>\r\n}\r\n", "", 0},
      // Lines passed over, and a vertex per line.
      {"mesh {\r\n  triangle { <1 0 0>\r\n <0 1 0>\r\n <0 0 1> }\r\n}\r\n", "1 0 0    0 1 0    0 0 1    \r\n", 1},
  };
  for (const Case& c : cases) {
    TempDir d;
    write_file(d / "scene.pov", c.scene);
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = d.path();
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, 0) << c.scene << r.stdout_bytes;
    EXPECT_EQ(read_file(d / "SCENE.raw"), c.raw) << c.scene;
    std::string expected = row1("SCENE.pov", "SCENE.raw");
    for (int i = 1; i <= c.triangles; ++i) expected += count_row(i);
    EXPECT_EQ(r.stdout_bytes, expected) << c.scene;
  }
}

// A scene as the exporter writes it (CR LF) and its twins whose lines end
// in LF alone, or in a mix of both, convert alike: same raw file, same
// progress rows, same end.
TEST_F(ConvertTest, LinesEndedByLineFeedsAloneConvertAsCrLf) {
  const std::string crlf_scene = "// made by hand\r\n" + kMarker + " red box\r\nmesh {\r\n"
                                 "  triangle { <1.5 0 -2>, <1.5 1 -2>, <0 1 -2>\r\n  }\r\n"
                                 "  triangle { <0 1 -2>, <0 0 -2>, \"<1.5 0 -2>\"\r\n  }\r\n\r\n"
                                 "}\r\n" + kMarker + " plate  2\r\n"
                                 "triangle { <a>, <b>, <c>\r\ntriangle { <d>, <e>, <f>\r\n";
  const auto lf_alone = [](const std::string& s, bool every_line) {
    std::string out;
    bool odd = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' && (every_line || (odd = !odd))) continue;
      out += s[i];
    }
    return out;
  };
  put("scene.pov", crlf_scene);
  const RunResult crlf = run({"scene"});
  const std::string crlf_raw = get("SCENE.raw");
  ASSERT_EQ(crlf.exit_status, 0);
  ASSERT_EQ(crlf_raw,
            "RED_BOX\r\n1.5 0 -2    1.5 1 -2    0 1 -2    \r\n0 1 -2    0 0 -2    1.5 0 -2    \r\nPLATE__2\r\n"
            "a    b    c    \r\nd    e    f    \r\n");
  const struct {
    const char* what;
    std::string scene;
  } twins[] = {
      {"LF alone", lf_alone(crlf_scene, true)},
      {"every other line LF alone", lf_alone(crlf_scene, false)},
      {"LF alone, a last line without line end", lf_alone(crlf_scene, true).substr(0, lf_alone(crlf_scene, true).size() - 1)},
  };
  for (const auto& twin : twins) {
    ASSERT_NE(twin.scene, crlf_scene) << twin.what;
    put("scene.pov", twin.scene);
    const RunResult r = run({"scene"});
    EXPECT_EQ(r.exit_status, crlf.exit_status) << twin.what;
    EXPECT_EQ(get("SCENE.raw"), crlf_raw) << twin.what;
    EXPECT_EQ(r.stdout_bytes, crlf.stdout_bytes) << twin.what;
  }
}

TEST_F(ConvertTest, SceneEndingInsideATriangleIsAnError) {
  put("scene.pov", "triangle { <1 2 3>, <4 5 6>\r\n");
  const RunResult r = run({"scene"});
  EXPECT_EQ(r.exit_status, 62);
  expect_report(r.stdout_bytes, "Input past end of file");
  EXPECT_EQ(get("SCENE.raw"), "1 2 3    4 5 6    ");  // nothing repeated, no line end
}

TEST_F(ConvertTest, VertexWithoutClosingBracketIsIllegalFunctionCall) {
  for (const std::string scene : {"triangle { <1, 2, 3>, <4 5 6>, <7 8 9>\r\n}\r\n",
                                  "triangle { <1 2 3>, >4 5 6<, <7 8 9>\r\n}\r\n"}) {
    TempDir d;
    write_file(d / "scene.pov", scene);
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = d.path();
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, 5) << scene;
    expect_report(r.stdout_bytes, "Illegal function call");
  }
  EXPECT_EQ(read_file(dir / "SCENE.raw"), "");
}

// Blanks behind the last field end the scene as its end would; only a
// triangle still missing a vertex is "Input past end of file".
TEST_F(ConvertTest, BlanksAfterTheLastFieldEndTheScene) {
  const std::string name = "//  **  Name of Morrowdraft object: part\r\n";
  const std::string triangle = "triangle { <1>, <2>, <3>\r\n";
  const std::string triangle_line = "1    2    3    \r\n";
  const std::string named = row1("SCENE.pov", "SCENE.raw") + "Converting Object :PART\r\n";
  const std::string counted = row1("SCENE.pov", "SCENE.raw") + count_row(1);
  const struct {
    const char* what;
    std::string scene;
    int status;
    std::string raw;
    std::string output;  // before the report, if any
  } cases[] = {
      {"blanks after an object name's line", name + "   ", 0, "PART\r\n", named},
      {"blanks after the third vertex's line end", triangle + "  ", 0, triangle_line, counted},
      {"blanks and a Ctrl-Z after the third vertex's line end", triangle + "  \x1a", 0, triangle_line, counted},
      {"blanks and a Ctrl-Z, more behind it", triangle + "  \x1a, <4>\r\n", 0, triangle_line, counted},
      {"blanks after the third vertex's LF alone", "triangle { <1>, <2>, <3>\n  ", 0, triangle_line, counted},
      {"blanks after the closing brace", triangle + "}\r\n   ", 0, triangle_line, counted},
      {"blanks after a line passed over", triangle + "}\r\n// done\r\n \x1a", 0, triangle_line, counted},
      {"blanks where the third vertex belongs", "triangle { <1>, <2>,   ", 62, "1    2    ", row1("SCENE.pov", "SCENE.raw")},
      {"blanks where the second vertex belongs", "triangle { <1>\r\n  \x1a", 62, "1    ", row1("SCENE.pov", "SCENE.raw")},
  };
  for (const auto& c : cases) {
    put("scene.pov", c.scene);
    const RunResult r = run({"scene"});
    EXPECT_EQ(r.exit_status, c.status) << c.what;
    EXPECT_EQ(get("SCENE.raw"), c.raw) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r.stdout_bytes, c.output) << c.what;
    } else {
      EXPECT_TRUE(r.stdout_bytes.starts_with(c.output)) << c.what;
      expect_report(r.stdout_bytes, "Input past end of file");
    }
  }
}

// Standard error is told things only where it is a terminal: with it a
// file, a scene with nothing to convert and an error leave it empty, and
// the redirected output is what it always was.
TEST_F(ConvertTest, StandardErrorAsAFileIsToldNothing) {
  const struct {
    const char* what;
    std::string scene;
    int status;
  } cases[] = {
      {"an empty scene", "", 0},
      {"a scene of another program", "mesh {\r\n  triangle{ <1 2 3>, <4 5 6>, <7 8 9> }\r\n}\r\n", 0},
      {"a scene ending inside a triangle", "triangle { <1>, <2>", 62},
  };
  for (const auto& c : cases) {
    put("scene.pov", c.scene);
    const RunResult r = run({"scene"});
    EXPECT_EQ(r.exit_status, c.status) << c.what;
    EXPECT_EQ(r.stderr_bytes, "") << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r.stdout_bytes, row1("SCENE.pov", "SCENE.raw")) << c.what;
      EXPECT_EQ(get("SCENE.raw"), "") << c.what;
    } else {
      expect_report(r.stdout_bytes, "Input past end of file");
    }
  }
}

TEST_F(ConvertTest, EmptySceneAndShorterOutputOverALongerFile) {
  put("scene.pov", "");
  put("SCENE.raw", std::string(5000, 'x'));
  RunResult r = run({"scene"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(get("SCENE.raw"), "");
  EXPECT_EQ(r.stdout_bytes, row1("SCENE.pov", "SCENE.raw"));

  put("scene.pov", "triangle { <1>, <2>, <3>\r\n}\r\n");
  put("SCENE.raw", std::string(5000, 'x'));
  r = run({"scene"});
  EXPECT_EQ(get("SCENE.raw"), "1    2    3    \r\n");
}

TEST_F(ConvertTest, EscapeFromRedirectedInputStopsAtTheFirstVertex) {
  put("scene.pov", "// comment\r\ntriangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n");
  const RunResult r = run({"scene"}, std::string("\x1b"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(get("SCENE.raw"), "1 2 3    ");
  EXPECT_EQ(r.stdout_bytes, row1("SCENE.pov", "SCENE.raw"));
  // The same from a pipe.
  RunOptions o;
  o.arguments = {"scene"};
  o.directory = dir.path();
  o.stdin_bytes = "\x1b";
  o.stdin_from_pipe = true;
  const RunResult piped = run_facetup(o);
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(get("SCENE.raw"), "1 2 3    ");
  EXPECT_EQ(piped.stdout_bytes, row1("SCENE.pov", "SCENE.raw"));
}

TEST_F(ConvertTest, OtherKeysAndTheEndOfRedirectedInputDoNotStop) {
  const std::string scene = "triangle { <1>, <2>, <3>\r\n}\r\ntriangle { <4>, <5>, <6>\r\n}\r\n";
  put("scene.pov", scene);
  RunResult r = run({"scene"}, std::string("ab"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(get("SCENE.raw"), "1    2    3    \r\n4    5    6    \r\n");
  r = run({"scene"}, std::string("abcd\x1b"));  // ESC at the fifth poll: the second triangle's second vertex
  EXPECT_EQ(get("SCENE.raw"), "1    2    3    \r\n4    5    ");
}

TEST_F(ConvertTest, TheCountRowShowsEveryTriangleExactly) {
  // Past six digits, the whole log compared. (The count is exact past 2^24
  // as well, where a single would stop growing: the unit tests start it
  // there.)
  constexpr int kTriangles = 300'000;
  std::string scene;
  std::string log = row1("SCENE.pov", "SCENE.raw");
  for (int i = 1; i <= kTriangles; ++i) {
    scene += "triangle { <1>, <2>, <3>\r\n}\r\n";
    log += count_row(i);
  }
  put("scene.pov", scene);
  const RunResult r = run({"scene"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.stdout_bytes == log) << r.stdout_bytes.size() << " bytes, ending " << r.stdout_bytes.substr(r.stdout_bytes.size() - 40);
}

}  // namespace
