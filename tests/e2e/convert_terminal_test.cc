// The converter in a real terminal: the screen it leaves, the cursor, and
// the keys that stop it or don't.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>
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

  // The row of the shell's line that says how the run ended, or -1.
  static int ended_on(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("rc=", 0) == 0) return static_cast<int>(i);
    return -1;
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
    const auto lines = t.joined_lines();
    row = ended_on(lines);
    EXPECT_EQ(lines[static_cast<std::size_t>(row)], "rc=62") << redirection;
    if (redirection == "> log") {
      // Where the cleared screen's cursor stood, as on a screen of its own;
      // below the report, which file and why.
      EXPECT_EQ(lines[0], "") << redirection;
      EXPECT_EQ(lines[1], report_line) << redirection;
      EXPECT_EQ(lines[2], "facetup: " + fs::canonical(dir.path()).string() +
                              "/scene.pov ends inside the triangle at line 1, before its vertex 3; see INPUT in man facetup")
          << redirection;
      EXPECT_EQ(row, 3) << redirection;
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

TEST_F(ConvertTerminalTest, TheShellsPromptStartsOnACleanRow) {
  // An object name too long for row 2 is shown from row 3 on and wraps onto
  // the rows below, which the count row does not cover: at the end those
  // rows are cleared from the cursor on. What stands above the cursor stays:
  // row 2's tail behind a shorter name, row 3's behind the count row.
  const std::string marker = "//  **  Name of Morrowdraft object: ";
  const std::string triangle = "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n";
  const std::string row1 = "FACETUP: Processing SCENE.pov as SCENE.raw";
  const std::string count = "          1 triangles processed.";
  const struct {
    const char* what;
    std::string scene;
    std::vector<std::string> lines;  // from the top, the shell's two last
  } cases[] = {
      {"a name of two rows, then a triangle",
       marker + std::string(150, 'n') + "\r\n" + triangle,
       {row1, "Converting Object :", count + std::string(48, 'N'), "rc=0", "$"}},
      {"a name of four rows, then a triangle",
       marker + std::string(250, 'n') + "\r\n" + triangle,
       {row1, "Converting Object :", count + std::string(48, 'N'), "rc=0", "$"}},
      {"a name of two rows at the end: nothing below the cursor",
       marker + std::string(150, 'n') + "\r\n",
       {row1, "Converting Object :", std::string(80, 'N'), std::string(70, 'N'), "rc=0", "$"}},
      {"a shorter name keeps the tail of a longer one on row 2",
       marker + "long name of a part\r\n" + triangle + marker + "short\r\n" + triangle,
       {row1, "Converting Object :SHORTNAME_OF_A_PART", "          2 triangles processed.", "rc=0", "$"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "scene.pov", c.scene);
    TmuxSession t;
    t.type("clear; " + command(dir, "scene") + "\n");
    int row = -1;
    ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); })) << c.what;
    ASSERT_TRUE(TmuxSession::wait_until([&] { return t.line(row + 1) == "$"; })) << c.what;
    const auto lines = t.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], i < c.lines.size() ? c.lines[i] : "") << c.what << ", row " << i + 1;
  }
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

// The causes of an error that the line below the report names, with the
// file concerned; DIR stands for the test's folder.
struct Cause {
  const char* what;
  std::string args;
  std::function<void(const fs::path&)> lay_out;  // the folder's files
  int status;
  std::string told;          // the line below the report
  std::string before = "";   // shell commands before the run (a limit, a writer)
  bool unprivileged = false;  // run by a user whom permissions bind
  bool read_only = false;     // the folder ro, a read-only file system, holds a scene
};

// A read-only file system at `where` holding a scene, as long as this
// lives; made() is false where none can be mounted here (no root).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& where) : where_(where) {
    fs::create_directory(where_);
    const std::string at = " '" + where_.string() + "' 2>/dev/null";
    mounted_ = std::system(("mount -t tmpfs -o size=1m tmpfs" + at).c_str()) == 0;
    if (!mounted_) return;
    write_file(where_ / "scene.pov", "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n");
    made_ = std::system(("mount -o remount,ro" + at).c_str()) == 0;
  }
  ~ReadOnlyFolder() {
    if (mounted_) std::system(("umount '" + where_.string() + "'").c_str());
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool made() const { return made_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  bool made_ = false;
};

std::vector<Cause> error_causes() {
  const auto scene = [](std::string pov) {
    return [pov](const fs::path& d) { write_file(d / "scene.pov", pov); };
  };
  // Raw lines far longer than the count rows: the limit stops the raw file.
  std::string many;
  const std::string coordinates(200, '1');
  for (int i = 0; i < 100; ++i) many += "triangle { <" + coordinates + ">, <0 1 0>, <0 0 1>\r\n}\r\n";
  return {
      {"a missing scene", "missing", scene(""), 53, "facetup: no file MISSING.pov in DIR (letter case is ignored)"},
      {"a base name of nine characters", "longname9", scene(""), 64,
       "facetup: bad file name LONGNAME9.pov: LONGNAME9 has more than 8 characters before its dot (names keep to "
       "8.3: up to 8 characters, a dot, up to 3)"},
      {"a character that names may not hold", "'a+b'", scene(""), 64,
       "facetup: bad file name A+B.pov: it holds the character +, which names may not hold"},
      {"a missing folder", "'sub\\scene'", scene(""), 76, "facetup: no folder SUB in DIR (letter case is ignored)"},
      {"a scene that is a folder", "scene", [](const fs::path& d) { fs::create_directory(d / "scene.pov"); }, 75,
       "facetup: cannot open DIR/scene.pov to read: it is a folder"},
      {"an unreadable scene", "scene",
       [](const fs::path& d) {
         write_file(d / "scene.pov", "");
         fs::permissions(d / "scene.pov", fs::perms::none);
       },
       75, "facetup: cannot open DIR/scene.pov to read: permission denied", "", true},
      {"the scene named as the raw file", "scene.raw", [](const fs::path& d) { write_file(d / "scene.raw", "x\r\n"); },
       55, "facetup: will not write DIR/scene.raw: this run has that file open already"},
      {"a scene that ends inside a triangle", "scene", scene("camera\r\ntriangle { <1 2 3>, <4 5 6>\r\n   "), 62,
       "facetup: DIR/scene.pov ends inside the triangle at line 2, before its vertex 3; see INPUT in man facetup"},
      {"a vertex with commas", "scene", scene("camera\r\n\r\ntriangle { <1, 2, 3>, <4 5 6>, <7 8 9>\r\n}\r\n"), 5,
       "facetup: DIR/scene.pov, line 3: the field \"triangle { <1\" (vertex 1 of a triangle) has no \">\": commas "
       "inside a vertex's brackets split it; see INPUT in man facetup"},
      {"a read-only file system", "'ro\\scene'", scene(""), 70,
       "facetup: cannot open DIR/ro/SCENE.raw to write: the file system is read-only", "", false, true},
      {"a scene through a named pipe: its byte", "scene",
       [](const fs::path& d) { ::mkfifo((d / "scene.pov").c_str(), 0600); }, 62,
       "facetup: DIR/scene.pov ends inside the triangle at byte 21, before its vertex 2; see INPUT in man facetup",
       "(printf 'triangle { <1 2 3>,  ' > scene.pov &); "},
      {"a file-size limit", "scene", scene(many), 61,
       "facetup: the disk filled while writing DIR/SCENE.raw: no space is left on it, or a file-size limit is reached",
       "ulimit -f 16; "},
  };
}

// Where standard error is a terminal, the report is followed, once the
// terminal is given back, by a line that names the file and the cause;
// standard output (here a file) keeps its bytes. Where standard error is
// not a terminal, it is told nothing, and standard output's bytes are the
// same.
TEST_F(ConvertTerminalTest, AnErrorIsFollowedByALineSayingWhichFileAndWhy) {
  testing_support::ReachableBinary copy;
  for (const Cause& c : error_causes()) {
    std::string logs[2];
    for (const bool stderr_on_terminal : {true, false}) {
      TempDir dir;
      c.lay_out(dir.path());
      std::optional<ReadOnlyFolder> read_only;
      if (c.read_only && !read_only.emplace(dir / "ro").made()) {
        std::cout << "skipped as no read-only file system can be mounted here: " << c.what << "\n";
        continue;
      }
      std::string binary = FACETUP_BINARY;
      if (c.unprivileged) {
        if (copy.path().empty() || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
          std::cout << "skipped as nobody can run it here: " << c.what << "\n";
          continue;
        }
        fs::permissions(dir.path(), fs::perms::all);
        binary = "setpriv --reuid=65534 --regid=65534 --clear-groups " + copy.path().string();
      }
      TmuxSession t;
      t.type("clear; cd " + dir.path().string() + " && (" + c.before + binary + " " + c.args + " > log" +
             (stderr_on_terminal ? "" : " 2>err") + "); " + testing_support::print_command("rc=$?") + "\n");
      int row = -1;
      ASSERT_TRUE(TmuxSession::wait_until([&] { return ended(t, &row); })) << c.what;
      const auto lines = t.joined_lines();
      row = ended_on(lines);
      ASSERT_GE(row, 0) << c.what;
      EXPECT_EQ(lines[static_cast<std::size_t>(row)], "rc=" + std::to_string(c.status)) << c.what;
      std::string& log = logs[stderr_on_terminal ? 0 : 1];
      log = read_file(dir / "log");
      if (stderr_on_terminal) {
        // The report, the last line of the log, then the line that says why.
        const std::string report = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
        std::string told = c.told;
        if (const auto at = told.find("DIR"); at != std::string::npos)
          told.replace(at, 3, fs::canonical(dir.path()).string());
        ASSERT_GE(row, 2) << c.what;
        EXPECT_EQ(lines[static_cast<std::size_t>(row) - 2] + "\r\n", report) << c.what;
        EXPECT_EQ(lines[static_cast<std::size_t>(row) - 1], told) << c.what;
      } else {
        for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("facetup:")) << c.what << ": " << line;
        EXPECT_EQ(read_file(dir / "err"), "") << c.what;
      }
    }
    EXPECT_EQ(logs[0], logs[1]) << c.what;
  }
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
  // Once the terminal is given back, the file that was looked for.
  const auto joined = t.joined_lines();
  EXPECT_EQ(joined[4], "facetup: no file MISSING.pov in " + fs::canonical(dir.path()).string() + " (letter case is ignored)");
  EXPECT_EQ(ended_on(joined), 5);
  EXPECT_EQ(joined[5], "rc=53");  // the key is not echoed
  EXPECT_TRUE(t.cursor().visible);
}

}  // namespace
