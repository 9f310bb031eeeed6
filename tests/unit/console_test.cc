// The console as the converter and the channels use it, through the fake
// host: redirected standard output, the terminal's frames, the ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/console/key_decoder.h"
#include "runtime/runtime.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_to_end.h"

namespace {

using runtime::Runtime;
using runtime::StringValue;
using testing_support::FakeHost;
using testing_support::ProcessEnded;

// Counts the writes to standard output.
class CountingHost : public FakeHost {
 public:
  int stdout_writes = 0;
  host::Result<std::size_t> write_stdout(const char* bytes, std::size_t count) override {
    ++stdout_writes;
    return FakeHost::write_stdout(bytes, count);
  }
};

using testing_support::run_to_end;

StringValue text(std::string_view s) { return StringValue::literal(s); }

struct Fixture {
  explicit Fixture(bool terminal) {
    host.clock_us = 0;
    host.display = terminal;
    host.stdout_console = terminal;
    host.stdin_console = terminal;
    rt = std::make_unique<Runtime>(host);
    rt->start();
  }
  runtime::Console& console() { return rt->console; }
  CountingHost host;
  std::unique_ptr<Runtime> rt;
};

// --- standard output redirected ---------------------------------------------

TEST(ConsoleRedirected, ProgressRowsBecomeLinesWrittenInOneGo) {
  Fixture f(false);
  auto& c = f.console();
  c.clear_screen();
  c.move_cursor(1, 1);
  c.show_text(text("Converting "));
  c.show_text(text("SCENE.pov"));
  c.end_line();
  c.move_cursor(3, 1);
  c.show_picture(text("########### triangles processed."), 2.0f);
  EXPECT_EQ(f.host.stdout_writes, 0);
  ASSERT_TRUE(run_to_end([&] { f.rt->errors.end_program(); }));
  EXPECT_EQ(f.host.stdout_bytes, "Converting SCENE.pov\r\n          2 triangles processed.\r\n");
  EXPECT_EQ(f.host.stdout_writes, 1);
}

TEST(ConsoleRedirected, ACountPastTwoToTheTwentyFourthShowsEveryDigit) {
  const struct {
    double count;
    const char* shown;
  } cases[] = {
      {16777216, "   16777216 triangles processed.\r\n"},
      {16777217, "   16777217 triangles processed.\r\n"},
      {26320150, "   26320150 triangles processed.\r\n"},
      {99999999999, "99999999999 triangles processed.\r\n"},
      {100000000001, "%100000000001 triangles processed.\r\n"},
  };
  for (const auto& c : cases) {
    Fixture f(false);
    f.console().show_picture(text("########### triangles processed."), c.count);
    ASSERT_TRUE(run_to_end([&] { f.rt->errors.end_program(); }));
    EXPECT_EQ(f.host.stdout_bytes, c.shown) << c.count;
  }
}

struct ByteCase {
  const char* what;
  std::string shown;
  std::string written;
};

TEST(ConsoleRedirected, ByteRulesAndTheColumnCounter) {
  const ByteCase cases[] = {
      {"LF and CR both become CR LF", "a\nb\rc", "a\r\nb\r\nc"},
      {"NUL is not written", std::string("a\0b", 3), "ab"},
      {"VT and FF are written and reset the column", "\x0b\x0c", "\x0b\x0c"},
      {"every other byte as it is", "\x01\x1b\x07\xff", "\x01\x1b\x07\xff"},
  };
  for (const ByteCase& bc : cases) {
    Fixture f(false);
    for (char b : bc.shown) f.console().show_char(static_cast<unsigned char>(b));
    f.console().flush();
    EXPECT_EQ(f.host.stdout_bytes, bc.written) << bc.what;
  }
}

// A text shown at once goes out as its bytes shown one by one would, each
// special byte at every place of the runs of plain ones passed over at once.
TEST(ConsoleRedirected, TextShownAtOnceIsShownAsByteByByte) {
  for (const char special : {'\0', '\t', '\n', '\x0b', '\x0c', '\r', '\x01', '\x0d'}) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string shown(20, 'x');
      shown[at] = special;
      shown += std::string(at % 3, '\t');
      Fixture whole(false);
      Fixture by_byte(false);
      whole.console().show_text(StringValue::make(whole.rt->area, shown, false));
      for (const char b : shown) by_byte.console().show_char(static_cast<unsigned char>(b));
      whole.console().flush();
      by_byte.console().flush();
      EXPECT_EQ(whole.host.stdout_bytes, by_byte.host.stdout_bytes) << int{special} << " at " << at;
    }
  }
}

TEST(ConsoleRedirected, FitRuleCountsColumnsTabsIncluded) {
  Fixture f(false);
  auto& c = f.console();
  c.show_text(text(std::string(70, 'a')));
  c.show_text(text("0123456789"));  // ends in column 80: fits
  c.show_text(text("x"));           // does not: a line end first
  c.end_line();
  c.show_text(text("\t"));          // column 9
  c.show_text(text(std::string(72, 'b')));  // 9 + 72 = 81: fits exactly
  c.show_text(text("c"));
  c.flush();
  EXPECT_EQ(f.host.stdout_bytes, std::string(70, 'a') + "0123456789\r\nx\r\n\t" + std::string(72, 'b') + "\r\nc");
}

TEST(ConsoleRedirected, BufferedOutputComesBeforeTheReport) {
  Fixture f(false);
  f.console().show_text(text("row"));
  const ProcessEnded end = run_to_end([&] { f.console().move_cursor(0, 1); }).value();
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(f.host.stdout_bytes.substr(0, 27), "row\r\nIllegal function call ");
  // The report's line end set the column back to 1; nothing waited.
  EXPECT_EQ(f.host.key_waits, 0);
}

TEST(ConsoleRedirected, EndOfRedirectedInputIsEmptyForEver) {
  Fixture f(false);
  f.host.stdin_bytes = "\x1b";
  EXPECT_EQ(f.console().poll_key().bytes(), "\x1b");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.console().poll_key().empty());
}

// --- on a terminal -------------------------------------------------------------

constexpr std::string_view kHide = "\x1b[?25l";
constexpr std::string_view kShow = "\x1b[?25h";

TEST(ConsoleTerminal, GeometryFromTheTerminalsSize) {
  struct GeometryCase {
    host::TerminalSize size;
    int width;
    int rows;
  };
  const GeometryCase cases[] = {
      {{80, 25}, 80, 25}, {{132, 60}, 80, 50}, {{79, 49}, 40, 43}, {{40, 43}, 40, 43}, {{100, 42}, 80, 25}, {{20, 10}, 40, 25},
  };
  for (const GeometryCase& g : cases) {
    FakeHost host;
    host.display = true;
    host.size = g.size;
    Runtime rt(host);
    rt.start();
    EXPECT_EQ(rt.console.width(), g.width) << g.size.columns;
    EXPECT_EQ(rt.console.rows(), g.rows) << g.size.lines;
  }
}

TEST(ConsoleTerminal, NothingIsDrawnBeforeTheFirstOperationWhichHidesTheCursor) {
  Fixture f(true);
  f.console().poll_key();
  EXPECT_EQ(f.host.display_bytes, "");
  f.console().clear_screen();
  EXPECT_EQ(f.host.display_bytes.substr(0, kHide.size()), kHide);
  EXPECT_NE(f.host.display_bytes.find("\x1b[2J"), std::string::npos);
}

TEST(ConsoleTerminal, ShownBytesArriveAsGlyphsNeverAsControlBytes) {
  for (const bool utf8 : {true, false}) {
    Fixture f(true);
    f.host.utf8 = utf8;
    // A fresh console so that it sees the locale.
    f.rt = std::make_unique<Runtime>(f.host);
    f.rt->start();
    f.console().clear_screen();
    f.host.display_bytes.clear();
    f.console().show_text(text("\x01\x1b[31m\x08\xb0"));
    f.console().flush();
    const std::string& d = f.host.display_bytes;
    const std::string expected = utf8 ? "\u263a\u2190[31m\u25d8\u2591" : "o<[31m##";
    EXPECT_NE(d.find(expected), std::string::npos) << utf8;
    EXPECT_EQ(d.find("\x1b[31m"), std::string::npos) << utf8;
    for (char b : d) {
      const auto u = static_cast<unsigned char>(b);
      EXPECT_TRUE(u >= 0x20 || u == 0x1b) << "control byte " << int{u};
    }
  }
}

TEST(ConsoleTerminal, DrawingIsBatchedAndFlushedOnDemand) {
  Fixture f(true);
  auto& c = f.console();
  c.clear_screen();
  const int after_first = f.host.display_writes;
  EXPECT_EQ(after_first, 1);
  for (int i = 1; i <= 1000; ++i) {
    c.move_cursor(3, 1);
    c.show_picture(text("########### triangles processed."), static_cast<float>(i));
    c.poll_key();
  }
  EXPECT_EQ(f.host.display_writes, after_first);  // the clock has not moved
  *f.host.clock_us += 30'000;
  // The clock is read only every so many calls: within that many polls the
  // terminal is drawn, once.
  for (int i = 0; i < runtime::Console::kCallsPerClockReading; ++i) c.poll_key();
  EXPECT_EQ(f.host.display_writes, after_first + 1);
  EXPECT_NE(f.host.display_bytes.find("       1000 triangles processed."), std::string::npos);
  c.show_text(text("more"));
  c.flush();
  EXPECT_EQ(f.host.display_writes, after_first + 2);
}

TEST(ConsoleTerminal, AKeyIsFoundAtTheFirstLookDueHoweverManyPollsFoundNothing) {
  // Polls between two readings of the clock are answered at once; a key
  // typed meanwhile is still found by the first poll after the clock says
  // a look is due, as by looking every time. So is a key typed between a
  // drawing and the next poll, and after the key prompt's wait.
  Fixture f(true);
  auto& c = f.console();
  c.clear_screen();
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(c.poll_key().empty());
  for (const char* key : {"x", "\x1b[A"}) {
    f.host.keyboard = key;
    *f.host.clock_us += 5'000;
    std::string found;
    int polls = 0;
    while (found.empty() && polls < 10 * runtime::Console::kCallsPerClockReading) {
      found = std::string(c.poll_key().bytes());
      ++polls;
      if (polls % 3 == 0) c.move_cursor(3, 1);  // drawings want the clock too
    }
    EXPECT_EQ(found, std::string(key) == "x" ? "x" : std::string("\0H", 2)) << key;
    EXPECT_LE(polls, runtime::Console::kCallsPerClockReading) << key;
  }
}

TEST(ConsoleTerminal, ALoneEscIsTheKeyAtTheFirstPollPastTheEscapeWait) {
  // However slowly the polls come, a lone ESC is told from the start of a
  // sequence by the time that passed: once it has been taken in, each poll
  // reads the clock, and the first one after the wait finds the key.
  Fixture f(true);
  auto& c = f.console();
  c.clear_screen();
  f.host.keyboard = "\x1b";
  *f.host.clock_us += 5'000;
  int polls = 0;
  while (!f.host.keyboard.empty() && polls < 10 * runtime::Console::kCallsPerClockReading) {
    EXPECT_TRUE(c.poll_key().empty());
    ++polls;
  }
  ASSERT_TRUE(f.host.keyboard.empty());
  EXPECT_TRUE(c.poll_key().empty());
  *f.host.clock_us += runtime::KeyDecoder::kEscapeWaitMicroseconds;
  EXPECT_EQ(c.poll_key().bytes(), "\x1b");
}

TEST(ConsoleTerminal, NormalEndShowsTheCursorWhereTheCursorIs) {
  Fixture f(true);
  auto& c = f.console();
  c.clear_screen();
  for (int i = 0; i < 5; ++i) {
    c.show_text(text("usage line"));
    c.end_line();
  }
  const ProcessEnded end = run_to_end([&] { f.rt->errors.end_program(); }).value();
  EXPECT_EQ(end.status, 0);
  const std::string& d = f.host.display_bytes;
  const std::string tail = "\x1b[6;1H" + std::string(kShow);
  ASSERT_GE(d.size(), tail.size());
  EXPECT_EQ(d.substr(d.size() - tail.size()), tail);
  EXPECT_TRUE(f.host.keyboard_modes_restored);
}

// Types `key` once the typed-ahead keys have been thrown away.
class TypingHost : public CountingHost {
 public:
  std::string key_after_discard;
  void discard_keyboard_input() override {
    FakeHost::discard_keyboard_input();
    keyboard = std::exchange(key_after_discard, "");
  }
};

TEST(ConsoleTerminal, ErrorReportStartsAtTheCursorAndTheKeyWaitTakesOneKey) {
  TypingHost host;
  host.clock_us = 0;
  host.display = host.stdout_console = host.stdin_console = true;
  Runtime rt(host);
  rt.start();
  rt.console.clear_screen();
  rt.console.move_cursor(3, 1);
  rt.console.show_text(text("abc"));
  host.keyboard = "typed ahead";
  host.key_after_discard = "\x1b[A";
  const ProcessEnded end = run_to_end([&] { rt.console.move_cursor(26, 1); }).value();
  EXPECT_EQ(end.status, 5);
  // The row drawn and the terminal's cursor put at the (hardware) cursor
  // before the report; the failing call left the cursor alone.
  const std::size_t report_at = host.display_bytes.rfind("abc");
  ASSERT_NE(report_at, std::string::npos);
  EXPECT_NE(host.display_bytes.find("\x1b[3;1H", report_at), std::string::npos);
  EXPECT_EQ(rt.console.cursor_row(), 5);  // below the report's two line ends
  EXPECT_NE(host.stdout_bytes.find("Hit any key to return to system"), std::string::npos);
  EXPECT_TRUE(host.keyboard.empty());  // the whole arrow was taken
  // After the report the cursor is shown where the report left it.
  const std::string& d = host.display_bytes;
  EXPECT_EQ(d.substr(d.size() - kShow.size()), kShow);
  EXPECT_EQ(d.find("\x1b[", report_at + 3), d.find("\x1b[3;1H", report_at));
}

TEST(ConsoleTerminal, StopSignalWhilePollingClosesAndGivesTheTerminalBack) {
  Fixture f(true);
  f.console().clear_screen();
  f.console().show_text(text("busy"));
  f.host.stop_signal = 15;
  const ProcessEnded end = run_to_end([&] { f.console().poll_key(); }).value();
  EXPECT_EQ(end.signal, 15);
  const std::string& d = f.host.display_bytes;
  EXPECT_NE(d.find("busy"), std::string::npos);
  EXPECT_EQ(d.substr(d.size() - kShow.size()), kShow);
  EXPECT_TRUE(f.host.keyboard_modes_restored);
}

TEST(ConsoleTerminal, StopSignalDuringTheKeyWaitStillGivesTheTerminalBack) {
  Fixture f(true);
  f.console().clear_screen();
  f.host.stop_signal = 1;  // arrives while the prompt waits
  const ProcessEnded end = run_to_end([&] { f.console().move_cursor(0, 1); }).value();
  EXPECT_EQ(end.signal, 1);
  EXPECT_NE(f.host.stdout_bytes.find("Hit any key to return to system"), std::string::npos);
  const std::string& d = f.host.display_bytes;
  EXPECT_EQ(d.substr(d.size() - kShow.size()), kShow);
  EXPECT_TRUE(f.host.keyboard_modes_restored);
}

TEST(ConsoleTerminal, AJobControlStopGivesTheTerminalBackAndTheScreenIsDrawnAgainAfter) {
  Fixture f(true);
  f.console().clear_screen();
  f.console().move_cursor(2, 3);
  f.console().show_text(text("busy"));
  f.console().flush();
  std::size_t given_back_at = 0;
  f.host.suspend_signal = 20;
  f.host.while_suspended = [&] {
    const std::string& d = f.host.display_bytes;
    // The cursor shown where the program's cursor stands, the keyboard as it was.
    EXPECT_EQ(d.substr(d.size() - kShow.size()), kShow);
    EXPECT_NE(d.rfind("\x1b[2;7H"), std::string::npos);
    EXPECT_TRUE(f.host.keyboard_modes_restored);
    given_back_at = d.size();
  };
  f.rt->errors.act_on_signals();
  EXPECT_EQ(f.host.suspensions, std::vector<int>{20});
  // Taken again: the cursor hidden, the terminal blanked, every row drawn.
  const std::string after = f.host.display_bytes.substr(given_back_at);
  EXPECT_EQ(after.find("\x1b[?25l"), 0u) << after;
  EXPECT_NE(after.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(after.find("\x1b[2;1H  busy"), std::string::npos) << after;
  EXPECT_NE(after.find("\x1b[25;1H"), std::string::npos) << "the last row drawn too";
  EXPECT_FALSE(f.host.keyboard_modes_restored);
  // A SIGCONT after a stop the program did not see takes the terminal again too.
  f.host.continued = true;
  const std::size_t before = f.host.display_bytes.size();
  f.rt->errors.act_on_signals();
  EXPECT_NE(f.host.display_bytes.find("\x1b[2;1H  busy", before), std::string::npos);
}

TEST(ConsoleTerminal, PictureErrorsComeAfterTheShownText) {
  Fixture f(true);
  f.console().clear_screen();
  const ProcessEnded end = run_to_end([&] {
    f.console().show_picture(text("n=###"), f.rt->strings.make("text"));
  }).value();
  EXPECT_EQ(end.status, 13);
  EXPECT_EQ(f.console().cursor_row(), 3);  // "n=" then the report's two line ends
  EXPECT_NE(f.host.display_bytes.find("n="), std::string::npos);
}

// A console drawn by calls (Windows) gets the changes as calls, in order:
// the cursor hidden, the screen cleared (drawn at once), the changed cells,
// the cursor, and at the end the cursor put where the text ends and shown.
TEST(ConsoleTerminal, ADisplayDrawnByCallsGetsTheChangesAsCalls) {
  Fixture f(true);
  f.host.display_by_calls = true;
  f.rt = std::make_unique<Runtime>(f.host);
  f.rt->start();
  auto& c = f.console();
  c.clear_screen();
  c.show_text(text("Row\x01"));
  c.end_line();
  c.move_cursor(3, 1);
  c.show_text(text("x\a"));
  c.flush();
  const ProcessEnded end = run_to_end([&] { f.rt->errors.end_program(); }).value();
  EXPECT_EQ(end.status, 0);
  const std::vector<std::string> expected = {"shown 0",     "clear",      "cursor 1 1", "cells 1 1 Row\u263a",
                                             "cells 3 1 x", "bell",       "cursor 3 2", "cursor 3 2",
                                             "shown 1"};
  EXPECT_EQ(f.host.display_calls, expected);
  EXPECT_EQ(f.host.display_bytes, "");
}

// At the end the rows below the cursor are cleared where they hold
// anything: a long name's wrapped end under the count row. The cursor's own
// row from the cursor on, the rows of the scroll region below it; rows
// above the cursor keep their tails, and the status row is not touched.
TEST(ConsoleTerminal, TheEndClearsTheRowsBelowTheCursorThatHoldText) {
  for (const bool by_calls : {false, true}) {
    Fixture f(true);
    f.host.display_by_calls = by_calls;
    f.rt = std::make_unique<Runtime>(f.host);
    f.rt->start();
    auto& c = f.console();
    c.clear_screen();
    c.move_cursor(2, 1);
    c.show_text(text("Converting Object :"));
    c.show_text(text(std::string(150, 'N')));  // rows 3 and 4
    c.end_line();
    c.move_cursor(25, 1);
    c.show_text(text("status"));
    c.move_cursor(3, 1);
    c.show_picture(text("########### triangles processed."), 1.0);  // the cursor to row 4
    c.flush();
    f.host.display_calls.clear();
    const std::size_t drawn = f.host.display_bytes.size();
    ASSERT_EQ(run_to_end([&] { f.rt->errors.end_program(); }).value().status, 0);
    if (by_calls) {
      const std::vector<std::string> expected = {"cursor 4 1", "cells 4 1 " + std::string(80, ' '), "shown 1"};
      EXPECT_EQ(f.host.display_calls, expected);
    } else {
      EXPECT_EQ(f.host.display_bytes.substr(drawn), "\x1b[4;1H\x1b[K" + std::string(kShow));
    }
  }
}

TEST(ConsoleTerminal, WithoutATerminalOnlyTheModelChanges) {
  FakeHost host;
  host.stdout_console = true;  // a console, but no terminal to draw on
  Runtime rt(host);
  rt.start();
  rt.console.clear_screen();
  rt.console.show_text(text("hello"));
  rt.console.end_line();
  EXPECT_EQ(rt.console.cursor_row(), 2);
  EXPECT_EQ(host.display_bytes, "");
  EXPECT_EQ(host.stdout_bytes, "");
}

}  // namespace
