// The console on a real terminal: a tmux session of 80 x 25 running the
// runtime's screen demo (tests/tools/screen_demo.cc) from a shell.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/tmux.h"

namespace {

using testing_support::TempDir;
using testing_support::TmuxSession;

// Every test has a shell of its own in a fresh session. run() only types, so a test has to wait
// for a line or a prompt before it reads the screen directly; a bare line() right after run()
// could see the screen as it was before.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    term_ = std::make_unique<TmuxSession>(80, 25);
    // The first prompt must stand before anything is typed. It reads "$" and not "$ " because
    // trailing blanks are dropped.
    ASSERT_TRUE(TmuxSession::wait_until([&] { return term_->line(0) == "$"; })) << "no shell prompt";
  }

  void run(const std::string& arguments) {
    term_->type(std::string(FACETUP_SCREEN_DEMO) + " " + arguments);
    term_->send_keys({"Enter"});
  }

  // The screen's lines as tmux shows them (trailing blanks dropped).
  std::string screen() {
    std::string all;
    for (const std::string& l : term_->lines()) all += l + "\n";
    return all;
  }

  // Rows count from 0, so y = 5 is the sixth row. The wait comes first, as the cursor is read just
  // once.
  void expect_prompt_at(int y) {
    EXPECT_TRUE(term_->wait_for_line(y, "$")) << screen();
    const testing_support::TmuxCursor c = term_->cursor();
    EXPECT_EQ(c.y, y);
    // The prompt's "$" and its blank fill columns 0 and 1.
    EXPECT_EQ(c.x, 2);
    EXPECT_TRUE(c.visible);
  }

  // Held by pointer so that a test can replace the session with one of another size.
  std::unique_ptr<TmuxSession> term_;
  TempDir dir_;
};

TEST_F(ScreenTest, UsageTextStaysAndThePromptFollowsOnRowSix) {
  run("usage");
  expect_prompt_at(5);
  const auto lines = term_->lines();
  ASSERT_GE(lines.size(), 25u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], "usage line " + std::to_string(i + 1));
  // Row 5 holds the prompt, so the blank rows begin at 6.
  for (std::size_t i = 6; i < 25; ++i) EXPECT_EQ(lines[i], "") << i;
}

TEST_F(ScreenTest, KeysArriveDecodedAndEscEnds) {
  run("keys " + (dir_ / "pid").string());
  ASSERT_TRUE(term_->wait_for_line(1, "press keys; ESC ends")) << screen();
  // Glyphs for control codes: nothing of the text acted on the terminal.
  EXPECT_EQ(term_->line(0), "keys demo \u263a\u2591\u2190[31m end");
  EXPECT_EQ(term_->line(24), "status row");
  const testing_support::TmuxCursor running = term_->cursor();
  EXPECT_FALSE(running.visible);
  EXPECT_EQ(running.y, 2);  // where the last line end left it
  EXPECT_EQ(running.x, 0);

  // The key tmux sends, and the text the demo must show for it. The running number catches a lost
  // or doubled key: were "Up" to arrive as two keys, F1 would no longer be key 2. C-c has to come
  // as the byte 03, not as an interrupt.
  const std::pair<const char*, const char*> keys[] = {
      {"Up", "key 1: 00 48"}, {"F1", "key 2: 00 3B"}, {"C-c", "key 3: 03"}, {"PPage", "key 4: 00 49"}, {"x", "key 5: 78"},
  };
  for (const auto& [key, shown] : keys) {
    // Each key's text appears on the same row 3, so the next key waits until this one has been
    // seen.
    term_->send_keys({key});
    EXPECT_TRUE(term_->wait_for_line(3, shown)) << key << "\n" << screen();
  }
  term_->send_keys({"Escape"});
  EXPECT_TRUE(term_->wait_for_line(4, "ESC")) << screen();
  expect_prompt_at(5);
}

TEST_F(ScreenTest, SigtermLeavesTheTerminalUsableWithTheCursorShown) {
  const std::string pid_file = (dir_ / "pid").string();
  run("keys " + pid_file);
  ASSERT_TRUE(term_->wait_for_line(1, "press keys; ESC ends")) << screen();
  // The pid is polled for on its own, since std::stol throws on an empty string.
  ASSERT_TRUE(TmuxSession::wait_until([&] { return !testing_support::read_file(pid_file).empty(); }));
  const pid_t pid = static_cast<pid_t>(std::stol(testing_support::read_file(pid_file)));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // The shell tells of the signal, then prompts; its echo and line editing
  // work again.
  ASSERT_TRUE(TmuxSession::wait_until([&] { return term_->line(3) == "$"; })) << screen();
  EXPECT_EQ(term_->line(2), "Terminated");
  EXPECT_TRUE(term_->cursor().visible);
  // The quotes keep "usable" out of the typed line, so only the command's output can match.
  term_->type("echo us''able");
  term_->send_keys({"Enter"});
  EXPECT_TRUE(term_->wait_for_line(4, "usable")) << screen();
}

TEST_F(ScreenTest, ErrorReportThenTheKeyPromptTakesOneWholeKey) {
  run("error");
  ASSERT_TRUE(term_->wait_for_line(4, "Hit any key to return to system")) << screen();
  EXPECT_EQ(term_->line(0), "before the error");
  EXPECT_EQ(term_->line(1), "");
  // The first 41 characters, up to the address, which is left unchecked.
  EXPECT_EQ(term_->line(2).substr(0, 41), "Illegal function call in module FACETUP  ");
  EXPECT_FALSE(term_->cursor().visible);
  term_->send_keys({"Down"});  // three bytes; none may reach the shell
  // A byte left over from the key would reach the shell's input and disturb the prompt line or its
  // cursor column.
  expect_prompt_at(5);
  EXPECT_EQ(term_->line(4), "Hit any key to return to system");
}

TEST_F(ScreenTest, OnlyTheScrollRegionScrolls) {
  run("scroll");
  expect_prompt_at(23);
  const auto lines = term_->lines();
  for (int row = 0; row < 23; ++row) EXPECT_EQ(lines[static_cast<std::size_t>(row)], "line " + std::to_string(row + 8));
  EXPECT_EQ(lines[24], "status row");
}

TEST_F(ScreenTest, ATerminalOfFewerThanEightyColumnsIsAFortyColumnScreen) {
  // The old session ends before the new one starts; assignment alone would create the new one
  // first.
  term_.reset();
  term_ = std::make_unique<TmuxSession>(60, 25);
  ASSERT_TRUE(TmuxSession::wait_until([&] { return term_->line(0) == "$"; }));
  run("wrap");
  expect_prompt_at(2);
  // The 45 letters break after column 40, although the terminal has 60.
  EXPECT_EQ(term_->line(0), std::string(40, 'w'));
  EXPECT_EQ(term_->line(1), std::string(5, 'w'));
}

TEST_F(ScreenTest, RedirectedOutputGoesToTheFileAndTheTerminalIsOnlyCleared) {
  const std::string out = (dir_ / "out").string();
  // The shell redirects standard output only; standard input and error remain the terminal.
  run("usage > " + out);
  // The lines went into the file; clear_screen blanked the terminal (the
  // command line too) and put the cursor home, where the shell prompts.
  const std::string expected = "usage line 1\r\nusage line 2\r\nusage line 3\r\nusage line 4\r\nusage line 5\r\n";
  EXPECT_TRUE(TmuxSession::wait_until([&] { return testing_support::read_file(out) == expected; }));
  EXPECT_TRUE(TmuxSession::wait_until([&] { return term_->line(1).empty(); })) << screen();
  expect_prompt_at(0);
  const auto lines = term_->lines();
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << i;
}

}  // namespace
