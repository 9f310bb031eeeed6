// The converter in a real terminal: the screen it leaves, the cursor, and
// the keys that stop it or don't.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::write_file;

class ConvertTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Types a command line that runs facetup in the test folder and then says
  // how it ended.
  static std::string command(const TempDir& dir, const std::string& args) {
    return "cd " + dir.path().string() + " && " + FACETUP_BINARY + " " + args + "; " +
           testing_support::print_command("rc=$?");
  }

  static std::string screen(TmuxSession& t) {
    std::string all;
    for (const std::string& l : t.lines()) all += l + "\n";
    return all;
  }

  static bool ended(TmuxSession& t, int* row) {
    const auto lines = t.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("rc=", 0) == 0) {
        *row = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
};

TEST_F(ConvertTerminalTest, UsageTextLeavesThePromptOnRowSix) {
  TempDir dir;
  TmuxSession t;
  t.type("clear; echo old text; " + command(dir, "") + "\n");
  int row = -1;
  ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); }));
  const auto lines = t.lines();
  EXPECT_EQ(lines[0], "FACETUP.EXE Version0.1b");
  EXPECT_EQ(lines[1], "Inputs from Morrowdraft generated POV-Ray scene files,");
  EXPECT_EQ(lines[2], "Outputs raw triangle data for processing through meshsmith.");
  EXPECT_EQ(lines[3], "Usage FACETUP infile [.ext]");
  EXPECT_EQ(lines[4], "  Output file will be the root of the input filename, with .raw extension.");
  EXPECT_EQ(row, 5);
  EXPECT_EQ(lines[5], "rc=0");
  EXPECT_TRUE(t.cursor().visible);
}

// Help is plain lines below what the screen held: no clearing, the cursor
// and the terminal's modes as they were, no key to press; through a pipe the
// same, so a pager can show it.
TEST_F(ConvertTerminalTest, HelpAndVersionAreLinesBelowTheScreensText) {
  const std::vector<std::string> help = {
      "FACETUP.EXE Version0.1b",
      "Inputs from Morrowdraft generated POV-Ray scene files,",
      "Outputs raw triangle data for processing through meshsmith.",
      "Usage FACETUP infile [.ext]",
      "  Output file will be the root of the input filename, with .raw extension.",
      "The manual: man facetup",
  };
  struct Case {
    std::string args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"--help", help},
      {"-h", help},
      {"'/?'", help},
      {"--help | cat", help},
      {"--version", {"facetup 0.1b"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TmuxSession t;
    t.type("printf '\\033[H\\033[2J'; echo old text; stty -g >" + (dir / "modes").string() + "; " + command(dir, c.args) +
           "; stty -g | cmp -s - " + (dir / "modes").string() + " && " + testing_support::print_command("modes kept") + "\n");
    ASSERT_TRUE(t.wait_for_line(static_cast<int>(c.lines.size()) + 2, "modes kept")) << c.args;
    const auto lines = t.lines();
    EXPECT_EQ(lines[0], "old text") << c.args;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i + 1], c.lines[i]) << c.args;
    EXPECT_EQ(lines[c.lines.size() + 1], "rc=0") << c.args;
    EXPECT_TRUE(t.cursor().visible) << c.args;
  }
}

TEST_F(ConvertTerminalTest, HelpThroughAPager) {
  if (std::system("command -v less >/dev/null 2>&1") != 0) GTEST_SKIP() << "less is not installed";
  TempDir dir;
  TmuxSession t;
  t.type(command(dir, "--help | TERM=screen less") + "\n");
  // less puts the lines where it likes; they stand one below the other.
  auto shown = [&] {
    const auto lines = t.lines();
    for (std::size_t i = 0; i + 5 < lines.size(); ++i)
      if (lines[i] == "FACETUP.EXE Version0.1b" && lines[i + 5] == "The manual: man facetup") return true;
    return false;
  };
  ASSERT_TRUE(TmuxSession::wait_until(shown));
  t.send_keys({"q"});
  int row = -1;
  ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); })) << screen(t);
  EXPECT_EQ(t.line(row), "rc=0");
}

// With the progress rows redirected, the terminal is only cleared: an
// error report is shown there too (on standard error), the redirected
// output keeping its bytes; nothing more where standard error is a file or
// where the output is the terminal itself.
TEST_F(ConvertTerminalTest, AnErrorWithOutputRedirectedIsShownOnTheTerminalToo) {
  const std::string scene = "triangle { <1>, <2>,   ";
  TempDir plain;
  write_file(plain / "scene.pov", scene);
  testing_support::RunOptions o;
  o.arguments = {"scene"};
  o.directory = plain.path();
  const std::string redirected = testing_support::run_facetup(o).stdout_bytes;
  const std::string report = redirected.substr(redirected.find("Input past end of file"));
  ASSERT_TRUE(report.ends_with("\r\n"));
  const std::string report_line = report.substr(0, report.size() - 2);

  for (const std::string& redirection : {std::string("> log"), std::string("> log 2>err"), std::string("2>err")}) {
    TempDir dir;
    write_file(dir / "scene.pov", scene);
    TmuxSession t;
    t.type("clear; " + command(dir, "scene " + redirection) + "\n");
    int row = -1;
    if (redirection == "2>err") {
      ASSERT_TRUE(t.wait_for_line(4, "Hit any key to return to system")) << redirection;
      t.send_keys({"x"});
    }
    ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); })) << redirection;
    const auto lines = t.lines();
    EXPECT_EQ(lines[static_cast<std::size_t>(row)], "rc=62") << redirection;
    if (redirection == "> log") {
      // Where the cleared screen's cursor stood, as on a screen of its own.
      EXPECT_EQ(lines[0], "") << redirection;
      EXPECT_EQ(lines[1], report_line) << redirection;
      EXPECT_EQ(row, 2) << redirection;
    } else if (redirection == "> log 2>err") {
      EXPECT_EQ(row, 0) << redirection;
    } else {
      EXPECT_EQ(lines[0], "FACETUP: Processing SCENE.pov as SCENE.raw") << redirection;
      EXPECT_EQ(lines[2], report_line) << redirection;
    }
    if (redirection != "2>err") {
      EXPECT_EQ(read_file(dir / "log"), redirected) << redirection;
    }
    if (redirection != "> log") {
      EXPECT_EQ(read_file(dir / "err"), "") << redirection;
    }
    EXPECT_TRUE(t.cursor().visible) << redirection;
    EXPECT_EQ(read_file(dir / "SCENE.raw"), "1    2    ") << redirection;
  }
}

// A run that finds neither an object name nor a triangle ends with a line
// saying so below what the screen shows, on standard error where that is a
// terminal; the redirected output and the raw file stay as they were.
TEST_F(ConvertTerminalTest, ASceneWithNothingToConvertSaysSo) {
  const std::string note = "facetup: no Morrowdraft object name or triangle found; see INPUT in man facetup";
  const std::string row1 = "FACETUP: Processing SCENE.pov as SCENE.raw";
  const struct {
    std::string redirection;
    std::vector<std::string> lines;  // from the top, the last one the shell's
  } cases[] = {
      {"", {row1, note, "rc=0"}},
      {"> log", {note, "rc=0"}},
      {"2>err", {row1, "rc=0"}},
      {"> log 2>err", {"rc=0"}},
  };
  for (const auto& c : cases) {
    for (const std::string scene : {"", "mesh {\r\n  triangle{ <1 2 3>, <4 5 6>, <7 8 9> }\r\n}\r\n   "}) {
      TempDir dir;
      write_file(dir / "scene.pov", scene);
      TmuxSession t;
      t.type("clear; " + command(dir, "scene " + c.redirection) + "\n");
      int row = -1;
      ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); })) << c.redirection;
      const auto lines = t.lines();
      ASSERT_EQ(row + 1, static_cast<int>(c.lines.size())) << c.redirection;
      for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.redirection;
      if (c.redirection.find("> log") != std::string::npos) {
        EXPECT_EQ(read_file(dir / "log"), row1 + "\r\n") << c.redirection;
      }
      if (c.redirection.find("2>err") != std::string::npos) {
        EXPECT_EQ(read_file(dir / "err"), "") << c.redirection;
      }
      EXPECT_EQ(read_file(dir / "SCENE.raw"), "") << c.redirection;
      EXPECT_TRUE(t.cursor().visible) << c.redirection;
    }
  }
}

TEST_F(ConvertTerminalTest, ProgressRowsAndTheCursorBelowThem) {
  TempDir dir;
  fs::copy_file(fs::path(FACETUP_SOURCE_DIR) / "examples/scene.pov", dir / "scene.pov");
  TmuxSession t;
  // Junk on the screen first: the conversion clears it.
  t.type("clear; for i in 1 2 3 4 5 6 7 8; do echo junk junk junk junk junk junk junk; done; " +
         command(dir, "scene") + "\n");
  int row = -1;
  ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); }));
  const auto lines = t.lines();
  EXPECT_EQ(lines[0], "FACETUP: Processing SCENE.pov as SCENE.raw");
  // A shorter name leaves the tail of a longer one visible.
  EXPECT_EQ(lines[1], "Converting Object :FLOOR_PLATE_2");
  EXPECT_EQ(lines[2], "          4 triangles processed.");
  EXPECT_EQ(row, 3);
  EXPECT_EQ(lines[3], "rc=0");
  for (std::size_t i = 5; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "row " << i + 1;
  EXPECT_TRUE(t.cursor().visible);
  EXPECT_EQ(read_file(dir / "SCENE.raw"), read_file(fs::path(FACETUP_SOURCE_DIR) / "examples/scene.expected.raw"));
}

// A scene that arrives through a named pipe as the test writes it, so the
// conversion lasts as long as the test wants.
class SlowScene {
 public:
  explicit SlowScene(const fs::path& p) {
    ::mkfifo(p.c_str(), 0600);
    // Read-write, so opening does not wait for the converter.
    fd_ = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~SlowScene() { finish(); }
  void triangles(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n";
    if (::write(fd_, s.data(), s.size()) < 0) ADD_FAILURE() << "write to the scene pipe failed";
  }
  void finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

TEST_F(ConvertTerminalTest, EscapeStopsALongConversionAndAnArrowKeyDoesNot) {
  TempDir dir;
  SlowScene scene(dir / "scene.pov");
  TmuxSession t;
  t.type("clear; " + command(dir, "scene") + "\n");
  scene.triangles(100);
  ASSERT_TRUE(t.wait_for_line(2, "        100 triangles processed."));

  // An arrow key is an escape sequence: it must not read as ESC.
  t.send_keys({"Up"});
  for (int i = 0; i < 20; ++i) {
    scene.triangles(10);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(t.wait_for_line(2, "        300 triangles processed."));
  int row = -1;
  EXPECT_FALSE(ended(t, &row));

  t.send_keys({"Escape"});
  // ESC is acted on at the first look at the clock 50 ms after it came, and
  // the clock is looked at once in some hundreds of the console's
  // operations: so after some dozens of triangles, however slowly they
  // come. Fed a few at a time until then, never more than the pipe holds.
  for (int i = 0; i < 100 && !ended(t, &row); ++i) {
    scene.triangles(10);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); })) << screen(t);
  EXPECT_EQ(t.line(row), "rc=0");
  EXPECT_TRUE(t.cursor().visible);
  // The raw file ends inside the triangle during which ESC was seen.
  const std::string raw = read_file(dir / "SCENE.raw");
  ASSERT_GE(raw.size(), 300u * 29);
  EXPECT_NE(raw.substr(raw.size() - 2), "\r\n");
  EXPECT_EQ(raw.substr(raw.size() - 4), "    ");
}

TEST_F(ConvertTerminalTest, CtrlCIsAnOrdinaryKey) {
  TempDir dir;
  SlowScene scene(dir / "scene.pov");
  TmuxSession t;
  t.type("clear; " + command(dir, "scene") + "\n");
  scene.triangles(10);
  ASSERT_TRUE(t.wait_for_line(2, "         10 triangles processed."));
  t.send_keys({"C-c"});
  scene.triangles(10);
  ASSERT_TRUE(t.wait_for_line(2, "         20 triangles processed."));
  scene.finish();
  int row = -1;
  ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); }));
  EXPECT_EQ(t.line(row), "rc=0");
  EXPECT_EQ(read_file(dir / "SCENE.raw").size(), 20u * 29);
}

TEST_F(ConvertTerminalTest, ErrorReportThenKeyPromptThenTheShell) {
  TempDir dir;
  TmuxSession t;
  t.type("clear; " + command(dir, "missing") + "\n");
  ASSERT_TRUE(TmuxSession::wait_until([&] {
    const auto lines = t.lines();
    return lines.size() > 3 && lines[3] == "Hit any key to return to system";
  }));
  const auto lines = t.lines();
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(lines[1].rfind("File not found in module FACETUP  at address ", 0) == 0) << lines[1];
  EXPECT_EQ(lines[2], "");
  int row = -1;
  EXPECT_FALSE(ended(t, &row));  // waiting for the key
  t.send_keys({"x"});
  ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); }));
  EXPECT_EQ(row, 4);
  EXPECT_EQ(t.line(row), "rc=53");  // the key is not echoed
  EXPECT_TRUE(t.cursor().visible);
}

}  // namespace
