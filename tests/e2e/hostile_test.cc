// Scene files and names made to do harm: bytes that would be terminal
// control sequences, fields at and beyond the longest string value, quotes
// that never close, files of NUL bytes or commas, large files without a line
// end or with line feeds alone. The program shows the bytes as characters,
// ends with a numbered error or cleanly, stays small in memory, and never
// hangs.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

// Generous: the suite may run on a loaded machine, and waiting costs
// nothing when the program is quick.
constexpr std::chrono::milliseconds kPatience{20000};
using testing_support::read_file;
using testing_support::run_facetup;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::write_file;

const std::string kMarker = "//  **  Name of Morrowdraft object:";
const std::string kTriangle = "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n";

bool ends_with_report(const std::string& output, const std::string& text) {
  const std::regex report("\r\n" + text + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  return std::regex_search(output, report);
}

// --- on a terminal ------------------------------------------------------------

class HostileTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    start(TmuxSession::default_shell());
  }

  void start(const std::string& shell) {
    term_ = std::make_unique<TmuxSession>(80, 25, shell);
    ASSERT_TRUE(TmuxSession::wait_until([&] { return term_->line(0) == "$"; }, kPatience)) << "no shell prompt";
    title_ = term_->display("#{pane_title}");
  }

  // Runs facetup in the test folder with a shell word list for arguments
  // and returns the exit status the shell reports. `key` answers a key
  // prompt.
  int run(const std::string& shell_words, const char* key = nullptr) {
    // The run's number tells its status line from an earlier run's.
    const std::string run_number = std::to_string(++runs_);
    term_->type("clear; cd " + dir_.path().string() + " && " + FACETUP_BINARY + " " + shell_words +
                "; echo rc=$? run=" + run_number + "\n");
    if (key != nullptr) {
      EXPECT_TRUE(TmuxSession::wait_until([&] { return screen().find("Hit any key to return to system") != std::string::npos; }, kPatience))
          << screen();
      term_->send_keys({key});
    }
    std::smatch m;
    std::string s;
    EXPECT_TRUE(TmuxSession::wait_until([&] {
      s = screen();
      return std::regex_search(s, m, std::regex("rc=([0-9]+) run=" + run_number + "\n"));
    }, kPatience)) << s;
    return m.empty() ? -1 : std::stoi(m[1]);
  }

  std::string screen() {
    std::string all;
    for (const std::string& l : term_->lines()) all += l + "\n";
    return all;
  }

  // The terminal is as the program found it: same title, cursor shown, and
  // no cell with a colour or attribute of its own.
  void expect_terminal_untouched() {
    EXPECT_EQ(term_->display("#{pane_title}"), title_);
    EXPECT_TRUE(term_->cursor().visible);
    EXPECT_EQ(term_->tmux({"capture-pane", "-p", "-e", "-t", "t"}).find('\x1b'), std::string::npos) << screen();
  }

  std::unique_ptr<TmuxSession> term_;
  TempDir dir_;
  std::string title_;
  int runs_ = 0;
};

TEST_F(HostileTerminalTest, ObjectNamesShowTheirGlyphsAndNoSequenceActs) {
  struct Case {
    std::string name;   // as the scene holds it
    std::string shown;  // row 2 behind "Converting Object :", code page 437 in UTF-8
  };
  // Letters a to z are raised, so "m" and "l" of a sequence show as "M" and "L".
  const Case cases[] = {
      {"\x1b[2J\x1b[H\x1b]2;PWNED\x1b\\\x1b[?25l\x1b[31m",
       "\u2190[2J\u2190[H\u2190]2;PWNED\u2190\\\u2190[?25L\u2190[31M"},
      {"\x9b" "2J\x9d" "0;T\x9c\x80\x81\xb0\xdb\xe1\xe9\xffZ",
       "\u00a22J\u00a50;T\u00a3\u00c7\u00fc\u2591\u2588\u00df\u0398\u00a0Z"},
      {"\x01\x02\x03\x04\x05\x06\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1b\x7f",
       "\u263a\u263b\u2665\u2666\u2663\u2660\u25d8\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8"
       "\u2191\u2193\u2190\u2302"},
  };
  // Vertex texts are never shown; the raw file takes them byte for byte.
  const std::string vertices = "triangle { <\x1b]2;V\x07>, <\x9b" "31m>, <\x1b[?1049h\xff>\r\n}\r\n";
  const std::string vertex_line = "\x1b]2;V\x07    \x9b" "31m    \x1b[?1049h\xff    \r\n";
  for (const Case& c : cases) {
    const std::string scene = kMarker + c.name + "\r\n" + vertices;
    write_file(dir_ / "scene.pov", scene);
    EXPECT_EQ(run("scene"), 0);
    const auto lines = term_->lines();
    EXPECT_EQ(lines.at(0), "FACETUP: Processing SCENE.pov as SCENE.raw");
    EXPECT_EQ(lines.at(1), "Converting Object :" + c.shown) << screen();
    EXPECT_EQ(lines.at(2), "          1 triangles processed.");
    EXPECT_TRUE(lines.at(3).starts_with("rc=0 ")) << screen();
    expect_terminal_untouched();
    std::string upper = c.name;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_EQ(read_file(dir_ / "SCENE.raw"), upper + "\r\n" + vertex_line);
    EXPECT_EQ(read_file(dir_ / "scene.pov"), scene);
  }
}

TEST_F(HostileTerminalTest, WithoutUtf8OnlyPlainCharactersReachTheTerminal) {
  start("env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C PS1='$ ' sh");
  const std::string name = "\x1b]2;PWNED\x1b\\\x1b[31m\x9b" "2J\x80\xe9\xff\x01\x7f";
  write_file(dir_ / "scene.pov", kMarker + name + "\r\n" + kTriangle);
  EXPECT_EQ(run("scene"), 0);
  const std::string row = term_->line(1);
  ASSERT_TRUE(row.starts_with("Converting Object :")) << screen();
  // One stand-in for each byte of the name, each of them plain ASCII.
  EXPECT_EQ(row.size(), std::string("Converting Object :").size() + name.size()) << row;
  for (const char c : row) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << row;
  expect_terminal_untouched();
}

TEST_F(HostileTerminalTest, FileNames) {
  // Bytes 0x80 to 0xFF are ordinary in a name and show as their glyphs.
  write_file(dir_ / "sc\xe9ne.pov", kTriangle);
  EXPECT_EQ(run("\"$(printf 'sc\\351ne')\""), 0);
  EXPECT_EQ(term_->line(0), "FACETUP: Processing SC\u0398NE.pov as SC\u0398NE.raw") << screen();
  EXPECT_EQ(read_file(dir_ / "SC\xe9NE.raw"), "1 2 3    4 5 6    7 8 9    \r\n");
  expect_terminal_untouched();

  // A control byte in a name is refused before the name is shown anywhere;
  // the line that says why shows each control byte as its code.
  EXPECT_EQ(run("\"$(printf 'x\\033]2;PWNED\\033\\\\')\"", "x"), 64);
  EXPECT_NE(screen().find("Bad file name in module FACETUP  at address "), std::string::npos) << screen();
  const std::string told = "facetup: bad file name X\\x1B]2;PWNED\\x1B\\.pov: it holds the control byte \\x1B";
  const auto lines = term_->lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end()) << screen();
  EXPECT_EQ(screen().find("PWNED"), screen().find(told) + told.find("PWNED")) << screen();
  expect_terminal_untouched();
}

// --- files too long, too odd or too large ------------------------------------------

class HostileFileTest : public ::testing::Test {
 protected:
  TempDir dir;

  RunResult run() {
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = dir.path();
    o.alarm_seconds = 120;  // a hang ends by SIGALRM and fails the test
    return run_facetup(o);
  }
};

TEST_F(HostileFileTest, FieldsAtAndBeyondTheLongestValue) {
  struct Case {
    const char* what;
    std::string scene;
    int error;  // 0: a clean end
    std::string raw;
  };
  const std::string converted = "1 2 3    4 5 6    7 8 9    \r\n";
  const Case cases[] = {
      // The longest field: passed over, and the triangle behind it converted.
      {"32766 bytes", std::string(32766, 'x') + "\r\n" + kTriangle, 0, converted},
      {"32767 bytes", std::string(32767, 'x') + "\r\n" + kTriangle, 5, ""},
      {"40000 bytes", std::string(40000, 'x') + "\r\n" + kTriangle, 5, ""},
      // Taken as a name or a vertex, a field that long needs a second copy
      // of itself, and the string area has no room for two.
      {"32766-byte object name", kMarker + std::string(32766 - kMarker.size(), 'n') + "\r\n" + kTriangle, 14, ""},
      {"32766-byte vertex", "triangle { <" + std::string(32766 - 13, '7') + ">\r\n" + kTriangle, 14, ""},
      // An unclosed quote runs to the end of the file.
      {"unclosed quote", kTriangle + "\"" + std::string(1000, 'q') + "\r\n", 0, converted},
      {"unclosed quote of 40000 bytes", kTriangle + "\"" + std::string(40000, 'q'), 5, converted},
      // ...and takes in a triangle opener, whose vertices then never come.
      {"unclosed quote around a triangle", "\"" + kTriangle, 62, "1 2 3    "},
      {"NUL bytes", std::string(100000, '\0'), 0, ""},
      {"commas", std::string(100000, ','), 0, ""},
  };
  for (const Case& c : cases) {
    write_file(dir / "scene.pov", c.scene);
    const RunResult r = run();
    EXPECT_EQ(r.signal, 0) << c.what;
    EXPECT_EQ(r.exit_status, c.error) << c.what;
    const char* text = c.error == 5 ? "Illegal function call" : c.error == 14 ? "Out of string space" : "Input past end of file";
    EXPECT_EQ(ends_with_report(r.stdout_bytes, text), c.error != 0) << c.what;
    EXPECT_EQ(read_file(dir / "SCENE.raw"), c.raw) << c.what;
    EXPECT_EQ(read_file(dir / "scene.pov"), c.scene) << c.what;
  }
}

// Large scenes: a megabyte of lines, then a hole up to the size wanted
// (the file system stores it as nothing and hands it out as NUL bytes), so
// the file costs a megabyte of disk and no time to make.
constexpr std::uintmax_t kGigabyte = std::uintmax_t{1} << 30;
// A scene the program reads to its end: its time, not its memory, grows
// with its size, so it is kept small for the sanitizer run.
constexpr std::uintmax_t kReadToTheEnd = std::uintmax_t{16} << 20;

void write_lines_then_hole(const fs::path& p, const std::string& line, std::uintmax_t size) {
  std::string megabyte;
  while (!line.empty() && megabyte.size() + line.size() <= (std::size_t{1} << 20)) megabyte += line;
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(megabyte.data(), static_cast<std::streamsize>(megabyte.size()));
  }
  fs::resize_file(p, size);
}

TEST_F(HostileFileTest, LargeScenesWithoutCarriageReturns) {
  // The memory of converting a small scene is the yardstick.
  write_file(dir / "scene.pov", kTriangle);
  const long small_rss_kb = run().peak_rss_kb;
  const long bound_kb = small_rss_kb + 8 * 1024;

  // No line end at all: one field, which passes the longest value within
  // the first 32 KB; the rest of the gigabyte is never read.
  write_lines_then_hole(dir / "scene.pov", "  sphere { <0 0 0> 1 } ", kGigabyte);
  RunResult r = run();
  EXPECT_EQ(r.exit_status, 5);
  EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Illegal function call"));
  EXPECT_EQ(read_file(dir / "SCENE.raw"), "");
  EXPECT_LT(r.peak_rss_kb, bound_kb) << "KB";
  EXPECT_EQ(fs::file_size(dir / "scene.pov"), kGigabyte);

  // NUL bytes are dropped wherever they stand: the whole file is read as
  // one empty field, in the room of one block.
  write_lines_then_hole(dir / "scene.pov", "", kReadToTheEnd);
  r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(dir / "SCENE.raw"), "");
  EXPECT_LT(r.peak_rss_kb, bound_kb) << "KB";
  EXPECT_EQ(fs::file_size(dir / "scene.pov"), kReadToTheEnd);

  // Lines ended by LF alone: every triangle of the megabyte converts, in
  // the room of one field. (Last: its long output swells this process, and
  // a child's peak memory counts from this process's size at the fork.)
  const std::string lf_triangle = "triangle { <1 2 3>, <4 5 6>, <7 8 9>\n}\n";
  write_lines_then_hole(dir / "scene.pov", lf_triangle, kReadToTheEnd);
  r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_LT(r.peak_rss_kb, bound_kb) << "KB";
  std::string raw;
  for (std::size_t i = 0; i < (std::size_t{1} << 20) / lf_triangle.size(); ++i) raw += "1 2 3    4 5 6    7 8 9    \r\n";
  EXPECT_EQ(read_file(dir / "SCENE.raw"), raw);
}

}  // namespace
