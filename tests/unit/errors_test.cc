// The error report, the program end and the start-up checks.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>

#include "convert/source_files.h"
#include "runtime/errors/messages.h"
#include "runtime/runtime.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_to_end.h"

namespace {

using runtime::CallSite;
using runtime::Errors;
using testing_support::FakeHost;
using testing_support::ProcessEnded;

using testing_support::run_to_end;

// Drives the ways a program can finish (normal end, numbered error, start-up error, stop signal)
// against a fake host and checks the bytes written, the order of the clean-up steps and the final
// status. A case connects callbacks to an Errors object, then ends the program inside run_to_end,
// which hands that end back as a value so the test can go on. The callbacks write to locals of the
// test, so these must outlive the Errors object's last use. The numbering of source files outlives
// a single test, so a test that expects a certain address sets the numbering first.
CallSite site_at(const char* file, std::uint32_t line, std::uint32_t column) { return CallSite{file, line, column}; }

// Steps that each note their name in `order`, and the report where it comes.
Errors::Steps noting(std::string& order, const FakeHost& host) {
  // The step holds `order` by reference and the name as a bare pointer, so the string must outlive
  // the steps and the names must be literals. Each name ends in a blank, which the expected
  // strings repeat.
  const auto note = [&order](const char* name) { return [&order, name] { order += std::string(name) + " "; }; };
  Errors::Steps steps;
  steps.abandon_statement = note("abandon");
  steps.release_intermediates = note("release");
  steps.prepare_report = note("prepare");
  // No step marks the writing of the report itself, so it is inferred: the first time this step
  // finds bytes on standard output, "report" is noted ahead of "line-end". The search in `order`
  // keeps it to one note although the step runs twice for an error, giving "report line-end
  // line-end".
  steps.report_line_end = [&order, &host] {
    if (order.find("report") == std::string::npos && !host.stdout_bytes.empty()) order += "report ";
    order += "line-end ";
  };
  steps.close_all_channels = note("close");
  steps.wait_for_key = note("wait");
  steps.restore_console = note("console");
  steps.restore_keyboard = note("keyboard");
  // Named apart from "keyboard" so that entering the keyboard modes again after a suspension can't
  // be mistaken for restoring them.
  steps.enter_keyboard = note("keyboard-again");
  steps.restore_signal_handlers = note("handlers");
  steps.give_display_back = note("give-back");
  steps.take_display_again = note("take-again");
  return steps;
}

TEST(ErrorReport, BytesOfANumberedError) {
  runtime::number_source_files(convert::kSourceFiles);
  const CallSite site = site_at("/src/convert/main_sequence.cc", 0x34, 0x11);
  EXPECT_EQ(Errors::report_text(53, site), "\r\nFile not found in module FACETUP  at address 1034:0011\r\n");
}

TEST(ErrorReport, UnknownNumberIsUnprintableWithLocation) {
  runtime::number_source_files(convert::kSourceFiles);
  const CallSite site = site_at("/src/convert/scene_scan.cc", 0xABC, 0xF);
  EXPECT_EQ(Errors::report_text(200, site), "\r\nUnprintable error in module FACETUP  at address 2ABC:000F\r\n");
}

// With an empty call site the line ends straight after the message: no module name and no address.
TEST(ErrorReport, StartupErrorHasNoLocation) {
  EXPECT_EQ(Errors::report_text(0x9800, {}), "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(Errors::report_text(0x9802, {}), "\r\nOut of memory\r\n");
}

TEST(ErrorReport, FilesAreNumberedInTheOrderGivenAndOthersAreZero) {
  // The paths are matched against the end of a call site's file name, so "/src/convert/first.cc"
  // finds "convert/first.cc" whatever directory the build ran in.
  static constexpr std::string_view kFiles[] = {"convert/first.cc", "convert/second.cc"};
  runtime::number_source_files(kFiles);
  EXPECT_EQ(site_at("/src/convert/first.cc", 0x12, 1).segment(), 0x1012);
  // Only the low twelve bits of the line survive, so that a long file can't disturb the file
  // number: 0x1234 becomes 0x234, and file 2 puts 0x2000 in front, giving 0x2234.
  EXPECT_EQ(site_at("/src/convert/second.cc", 0x1234, 1).segment(), 0x2234);
  // A file not in the list counts as number 0, which leaves the bare line bits, 0x0234. The column
  // is kept as it is.
  EXPECT_EQ(site_at("other.cc", 0x1234, 0x56).segment(), 0x0234);
  EXPECT_EQ(site_at("other.cc", 0x1234, 0x56).offset(), 0x56);
  // A new list replaces the old one rather than adding to it: the program's main.cc is now third,
  // and first.cc, numbered 1 a moment ago, falls back to 0.
  runtime::number_source_files(convert::kSourceFiles);
  EXPECT_EQ(site_at("convert/main.cc", 1, 1).segment(), 0x3001);
  EXPECT_EQ(site_at("convert/first.cc", 1, 1).segment(), 0x0001);
}

TEST(MessageCatalogue, EveryNumberedText) {
  // Two numbers, 7 and 0x9802, share one text. The last two rows have no text and must give the
  // fallback; 0x9001 lies between two known numbers, so a lookup by range would fail there.
  const std::pair<int, std::string_view> expected[] = {
      {5, "Illegal function call"}, {6, "Overflow"},
      {7, "Out of memory"},         {11, "Division by zero"},
      {13, "Type mismatch"},        {14, "Out of string space"},
      {16, "String formula too complex"},
      {24, "Device timeout"},       {25, "Device fault"},
      {27, "Out of paper"},         {52, "Bad file name or number"},
      {53, "File not found"},       {54, "Bad file mode"},
      {55, "File already open"},    {57, "Device I/O error"},
      {61, "Disk full"},            {62, "Input past end of file"},
      {64, "Bad file name"},        {67, "Too many files"},
      {68, "Device unavailable"},   {70, "Permission denied"},
      {71, "Disk not ready"},       {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
      {0x9000, "String space corrupt"}, {0x9007, "Out of stack space"},
      {0x9800, "Requires DOS 2.10 or later"}, {0x9802, "Out of memory"},
      {1, "Unprintable error"},     {0x9001, "Unprintable error"},
  };
  for (const auto& [number, text] : expected) EXPECT_EQ(runtime::message_text(number), text) << number;
}

// Numbers up to 255 pass unchanged and larger ones become 255. Cutting them to one byte would not
// do: the low byte of 0x9000 and of 0x9800 is 0, which would report success.
TEST(ExitStatus, ErrorNumberOrZeroOr255) {
  EXPECT_EQ(runtime::exit_status_for(0), 0);
  EXPECT_EQ(runtime::exit_status_for(53), 53);
  EXPECT_EQ(runtime::exit_status_for(255), 255);
  EXPECT_EQ(runtime::exit_status_for(0x9000), 255);
  EXPECT_EQ(runtime::exit_status_for(0x9800), 255);
}

TEST(ProgramEnd, EveryEndTakesItsStepsInOrder) {
  // One row per kind of end. `error` and `signal` are not combined: a signal is tried first, and
  // the error is looked at only without one.
  struct Case {
    const char* what;
    int error;  // 0: the normal end
    // True when neither standard input nor standard output is redirected.
    bool console;
    int signal;  // a stop signal instead
    std::string steps;
  };
  // The tail shared by every row: whatever ended the program, the channels are closed before the
  // console, keyboard and signal handlers are put back.
  const std::string restore = "console keyboard handlers ";
  // Only an error abandons the statement, releases intermediates and reports, and only an error on
  // the console waits for a key. The wait falls after the close, so channels are already closed
  // while the program waits.
  const Case cases[] = {
      {"normal end", 0, false, 0, "close " + restore},
      {"normal end on the console", 0, true, 0, "close " + restore},
      {"error, redirected", 53, false, 0, "abandon release prepare report line-end line-end close " + restore},
      {"error on the console", 53, true, 0, "abandon release prepare report line-end line-end close wait " + restore},
      {"stop signal", 0, true, 15, "close " + restore},
  };
  for (const Case& c : cases) {
    FakeHost host;
    Errors errors(host);
    std::string order;
    errors.connect(noting(order, host));
    // The flags say "redirected", for input and then output, hence the negation of `console`.
    errors.set_console_flags(!c.console, !c.console);
    host.stop_signal = c.signal;
    const ProcessEnded end = run_to_end([&] {
      // With a signal pending this call does not return, so the line below is not reached for that
      // row. The end then carries signal 15 and status 143, which is 128 + 15.
      if (c.signal != 0) errors.check_stop_signal();
      c.error ? errors.raise_error(c.error) : errors.end_program();
    }).value();
    EXPECT_EQ(order, c.steps) << c.what;
    EXPECT_EQ(end.status, c.signal != 0 ? 128 + c.signal : c.error) << c.what;
    EXPECT_EQ(end.signal, c.signal) << c.what;
  }
}

TEST(ProgramEnd, TheReportComesBetweenAbandoningTheStatementAndClosing) {
  runtime::number_source_files(convert::kSourceFiles);
  FakeHost host;
  Errors errors(host);
  std::string order;
  Errors::Steps steps;
  // Each step records what standard output holds when it runs. Empty brackets at the abandon and
  // the full length at the close place the report between the two.
  steps.abandon_statement = [&] { order += "abandon(" + host.stdout_bytes + ") "; };
  steps.close_all_channels = [&] { order += "close(" + std::to_string(host.stdout_bytes.size()) + ") "; };
  // Only two steps are set; the end must pass over those left empty.
  errors.connect(std::move(steps));
  errors.set_console_flags(true, true);
  const ProcessEnded end = run_to_end([&] {
    runtime::OperationScope scope(errors, site_at("convert/scene_scan.cc", 0x10, 3));
    errors.raise_error(5);
  }).value();
  EXPECT_EQ(end.status, 5);
  EXPECT_EQ(host.stdout_bytes, "\r\nIllegal function call in module FACETUP  at address 2010:0003\r\n");
  EXPECT_EQ(order, "abandon() close(" + std::to_string(host.stdout_bytes.size()) + ") ");
}

TEST(ProgramEnd, InnerOperationsKeepTheOutermostCallSite) {
  runtime::number_source_files(convert::kSourceFiles);
  FakeHost host;
  Errors errors(host);
  errors.set_console_flags(true, true);
  ASSERT_TRUE(run_to_end([&] {
    runtime::OperationScope outer(errors, site_at("convert/main_sequence.cc", 7, 9));
    runtime::OperationScope inner(errors, site_at("runtime/channels/channels.cc", 300, 1));
    errors.raise_error(61);
  }));
  EXPECT_NE(host.stdout_bytes.find("at address 1007:0009"), std::string::npos);
}

struct PromptCase {
  bool stdin_redirected;
  bool stdout_redirected;
  int error;
  bool prompt;
};

TEST(KeyPrompt, OnlyAfterAnErrorOnTheConsole) {
  // All four ways of redirecting with an error, then a normal end on the console. A prompt needs
  // both streams unredirected as well as an error.
  const PromptCase cases[] = {
      {false, false, 53, true}, {true, false, 53, false}, {false, true, 53, false},
      {true, true, 53, false},  {false, false, 0, false},
  };
  for (const PromptCase& c : cases) {
    FakeHost host;
    Errors errors(host);
    int waits = 0;
    std::string before_wait;
    Errors::Steps steps;
    // Standard output is copied at the moment of waiting, which separates what the user sees
    // before pressing a key from what is written afterwards.
    steps.wait_for_key = [&] {
      ++waits;
      before_wait = host.stdout_bytes;
    };
    errors.connect(std::move(steps));
    errors.set_console_flags(c.stdin_redirected, c.stdout_redirected);
    ASSERT_TRUE(run_to_end([&] { c.error ? errors.raise_error(c.error) : errors.end_program(); }));
    EXPECT_EQ(waits, c.prompt ? 1 : 0);
    if (c.prompt) {
      // No operation scope is open in this test, so the expected report is built with an empty
      // call site.
      const std::string report = Errors::report_text(c.error, {});
      EXPECT_EQ(before_wait, report + "\r\nHit any key to return to system");
      // The line end after the prompt is written once the wait is over, not before it.
      EXPECT_EQ(host.stdout_bytes, before_wait + "\r\n");
    }
  }
}

TEST(ProgramEnd, FailingCloseDuringTheEndReportsAndClosesTheRest) {
  FakeHost host;
  Errors errors(host);
  errors.set_console_flags(true, true);
  bool first_closed = false;
  bool second_closed = false;
  Errors::Steps steps;
  // The step stands for closing two channels. Its error on the first starts the end anew from
  // inside the running one, and the step is called a second time to deal with what is left.
  steps.close_all_channels = [&] {
    if (!first_closed) {
      // The mark must be set before raising, because raise_error does not come back. Otherwise the
      // second pass would fail on the same channel again and never reach the second one.
      first_closed = true;  // released before its error is raised
      errors.raise_error(61);
    }
    second_closed = true;
  };
  errors.connect(std::move(steps));
  const ProcessEnded end = run_to_end([&] { errors.end_program(); }).value();
  // The end began as a normal one, but the failing close turns its status into 61.
  EXPECT_EQ(end.status, 61);
  EXPECT_TRUE(second_closed);
  // Eleven bytes are the CR LF and the nine characters of "Disk full"; what follows the message is
  // left open.
  EXPECT_EQ(host.stdout_bytes.substr(0, 11), "\r\nDisk full");
}

// Words that say what an error concerns: the layer that raised it speaks
// first, then the program's own explainer may add to them or replace
// them. They follow the reports on standard error, one line each, and only
// where that is a terminal.
class Words : public runtime::Explainer {
 public:
  explicit Words(std::string words) : words_(std::move(words)) {}
  void explain(int error_number, runtime::Explanation& words) const override {
    // Number 7 gets no words, which the out-of-memory row below relies on. Others get the text
    // with the number appended, such as "the layer's words on 53".
    if (error_number != 7) words.add(words_).add_number(static_cast<std::uint64_t>(error_number));
  }

 private:
  std::string words_;
};

// A name in the words may hold any byte: only printable characters reach
// the terminal, every other byte as its code.
TEST(Explanation, ANameShowsOnlyPrintableCharacters) {
  // Valid UTF-8 passes through, but controls and broken sequences are written as \xNN, byte by
  // byte. A name of 200 bytes keeps its first 60 and last 100 around three dots. Some literals are
  // split in two because a hex escape takes in every hex digit after it: "\x9b2J" would read the 2
  // as part of the code.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"scene.pov", "scene.pov"},
      {"sc\xc3\xa8ne \xe2\x82\xac \xf0\x9f\x98\x80", "sc\xc3\xa8ne \xe2\x82\xac \xf0\x9f\x98\x80"},  // UTF-8
      {"x\x1b]2;T\x07\x7f", "x\\x1B]2;T\\x07\\x7F"},
      {"\x9b" "2J", "\\x9B2J"},                        // a lone C1 control
      {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},               // the same as UTF-8
      {"sc\xe9ne", "sc\\xE9ne"},                       // Latin-1
      {"\xc0\xaf \xed\xa0\x80 \xe2\x82", "\\xC0\\xAF \\xED\\xA0\\x80 \\xE2\\x82"},  // overlong, surrogate, cut short
      {std::string(200, 'a'), std::string(60, 'a') + "..." + std::string(100, 'a')},
  };
  // The message prints the name through PrintToString, so a failing case doesn't send raw control
  // bytes to the terminal running the tests.
  for (const auto& c : cases) {
    runtime::Explanation words;
    words.add_name(c.name);
    EXPECT_EQ(words.text(), c.shown) << ::testing::PrintToString(c.name);
  }
}

TEST(ProgramEnd, TheWordsOnAnErrorFollowItsReportOnATerminalOnly) {
  runtime::number_source_files(convert::kSourceFiles);
  const CallSite site = site_at("convert/main_sequence.cc", 0x40, 5);
  const std::string report53 = Errors::report_text(53, site);
  const std::string report61 = Errors::report_text(61, site);
  // Both explainers outlive the loop, since Errors is given the program's by pointer. The two
  // texts join into one line, layer first, which is why the second starts with a comma.
  const Words layer("the layer's words on ");
  const Words program(", the program's on ");
  struct Case {
    const char* what;
    bool stdout_console;
    bool stderr_console;
    int error;
    bool explained;     // raised with the layer's words
    bool close_fails;   // with 61, the layer's words, at the first close of the end
    std::string told;   // on standard error
  };
  // The expected line in full: a prefix, both texts each with the error's number, and CR LF.
  const std::string words53 = "facetup: the layer's words on 53, the program's on 53\r\n";
  const std::string words61 = "facetup: the layer's words on 61, the program's on 61\r\n";
  // Words need a terminal on standard error, wherever standard output goes. If output is
  // redirected the reports are repeated above them; with two errors both reports come first, then
  // both lines of words, in the order raised.
  const Case cases[] = {
      {"output on the terminal", true, true, 53, true, false, words53},
      {"output redirected: below the report", false, true, 53, true, false, report53 + words53},
      {"standard error a file", false, false, 53, true, false, ""},
      {"standard error a file, output on the terminal", true, false, 53, true, false, ""},
      {"raised without the layer's words", true, true, 53, false, false, "facetup: , the program's on 53\r\n"},
      {"a close that fails after it: below both reports", false, true, 53, true, true,
       report53 + report61 + words53 + words61},
      {"out of memory: nothing to add", true, true, 7, true, false, ""},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.stdout_console = c.stdout_console;
    host.stderr_console = c.stderr_console;
    Errors errors(host);
    bool closed = false;
    Errors::Steps steps;
    steps.close_all_channels = [&] {
      // std::exchange returns the old value while setting the new one, so only the first close
      // raises 61 and the pass that follows it succeeds.
      if (c.close_fails && !std::exchange(closed, true)) errors.raise_error(61, layer);
    };
    errors.connect(std::move(steps));
    errors.set_program_explainer(&program);
    ASSERT_TRUE(run_to_end([&] {
      // The scope is still open when the close fails during the end, so the second report carries
      // the same address as the first.
      runtime::OperationScope scope(errors, site);
      c.explained ? errors.raise_error(c.error, layer) : errors.raise_error(c.error);
    })) << c.what;
    EXPECT_EQ(host.stderr_bytes, c.told) << c.what;
    // Redirected output keeps its bytes: the reports only.
    if (!c.stdout_console) {
      // The words and their prefix must not leak into a redirected file, even when a second error
      // adds its own report.
      EXPECT_EQ(host.stdout_bytes, report53 + (c.close_fails ? report61 : "")) << c.what;
    }
  }
}

// Standard error, where it is a terminal, is told what the user would not
// see otherwise: the report that went into redirected output, and a normal
// end's closing note; always after the terminal has been given back.
TEST(ProgramEnd, ATerminalOnStandardErrorIsToldAfterTheDisplayIsGivenBack) {
  runtime::number_source_files(convert::kSourceFiles);
  const std::string note = "nothing found\r\n";
  const std::string report53 = Errors::report_text(53, site_at("convert/main_sequence.cc", 0x40, 5));
  // An error raised by the close has the same address as one raised by the statement, because both
  // happen inside the one operation scope.
  const std::string report61 = Errors::report_text(61, site_at("convert/main_sequence.cc", 0x40, 5));
  struct Case {
    const char* what;
    bool stdout_console;
    bool stderr_console;
    int error;               // 0: the normal end
    bool close_fails;        // with 61, at the first close of the end
    int signal;              // a stop signal instead
    std::string told;        // on standard error
  };
  // The closing note belongs to an undisturbed normal end: an error, a failing close or a stop
  // signal drops it. A report is repeated on standard error only when standard output is not the
  // terminal, where the user has already seen it.
  const Case cases[] = {
      {"error, output redirected, standard error a terminal", false, true, 53, false, 0, report53},
      {"error, output redirected, standard error a file", false, false, 53, false, 0, ""},
      {"error, output on the terminal", true, true, 53, false, 0, ""},
      {"error, then a close that fails, output redirected", false, true, 53, true, 0, report53 + report61},
      {"normal end, output on the terminal", true, true, 0, false, 0, note},
      {"normal end, output redirected", false, true, 0, false, 0, note},
      {"normal end, standard error a file", true, false, 0, false, 0, ""},
      {"normal end whose close fails, output on the terminal", true, true, 0, true, 0, ""},
      {"normal end whose close fails, output redirected", false, true, 0, true, 0, report61},
      {"stop signal", false, true, 0, false, 15, ""},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.stdout_console = c.stdout_console;
    host.stderr_console = c.stderr_console;
    Errors errors(host);
    // The starting text is not empty, so a run in which restore_console is never called fails the
    // comparison instead of passing by chance.
    std::string told_before_giving_back = "(not given back)";
    bool closed = false;
    Errors::Steps steps;
    steps.close_all_channels = [&] {
      if (c.close_fails && !std::exchange(closed, true)) errors.raise_error(61);
    };
    // Takes a copy of standard error as the console is being restored. It must still be empty,
    // since text written earlier would go to a display about to be given back.
    steps.restore_console = [&] { told_before_giving_back = host.stderr_bytes; };
    errors.connect(std::move(steps));
    // Set for every row, so that the rows expecting no note show it being held back and not merely
    // absent.
    errors.set_closing_note(note);
    host.stop_signal = c.signal;
    ASSERT_TRUE(run_to_end([&] {
      runtime::OperationScope scope(errors, site_at("convert/main_sequence.cc", 0x40, 5));
      if (c.signal != 0) errors.check_stop_signal();
      c.error ? errors.raise_error(c.error) : errors.end_program();
    })) << c.what;
    EXPECT_EQ(told_before_giving_back, "") << c.what;
    EXPECT_EQ(host.stderr_bytes, c.told) << c.what;
    // Redirected output keeps its bytes: the reports only.
    if (!c.stdout_console && c.signal == 0) {
      EXPECT_EQ(host.stdout_bytes, (c.error ? report53 : "") + (c.close_fails ? report61 : "")) << c.what;
    }
  }
  // A start-up error, before there is a display to give back: at once.
  for (const bool stdout_console : {false, true}) {
    FakeHost host;
    host.stdout_console = stdout_console;
    host.stderr_console = true;
    Errors errors(host);
    // No steps are connected: the report has to appear without waiting for a display to be given
    // back. On standard error it is expected only when standard output is redirected.
    ASSERT_TRUE(run_to_end([&] { errors.startup_error(0x9800); }));
    EXPECT_EQ(host.stderr_bytes, stdout_console ? "" : Errors::report_text(0x9800, {})) << stdout_console;
  }
}

TEST(ProgramEnd, AJobControlStopGivesBackStopsAndTakesAgain) {
  FakeHost host;
  Errors errors(host);
  std::string order;
  errors.connect(noting(order, host));
  // Runs while the program counts as stopped, so its note falls between the steps that give the
  // terminal back and those that take it again.
  host.while_suspended = [&] { order += "stopped "; };
  host.suspend_signal = 20;
  // Called outside run_to_end because a suspension returns to the caller; it does not end the
  // program.
  errors.act_on_signals();
  EXPECT_EQ(order, "give-back keyboard stopped take-again keyboard-again ");

  // A stop signal sent while the program is stopped ends it once it goes
  // on, the terminal not taken again first.
  order.clear();
  // The connected steps hold `order` by reference, so after clearing it they go on noting into the
  // same string.
  host.suspend_signal = 20;
  host.while_suspended = [&] {
    order += "stopped ";
    // The stop signal arrives only during the suspension, so it can't be noticed before the
    // terminal has been given back.
    host.stop_signal = 15;
  };
  const ProcessEnded end = run_to_end([&] { errors.act_on_signals(); }).value();
  EXPECT_EQ(end.signal, 15);
  // Neither "take-again" nor "keyboard-again" appears. "keyboard" comes twice: once for the
  // suspension and once as part of the ordinary end.
  EXPECT_EQ(order, "give-back keyboard stopped close console keyboard handlers ");
}

TEST(ProgramEnd, AnErrorWhileClosingForAStopSignalEndsByTheSignalWithoutAReport) {
  // The raw file's last write broken off by the stop (a terminal that
  // takes nothing more): no report, and still the signal's end.
  FakeHost host;
  Errors errors(host);
  std::string order;
  bool failed = false;
  Errors::Steps steps = noting(order, host);
  // Replaces the noting close of `steps`. The first call raises 57 without noting anything and the
  // second notes "close", so a single "close" in `order` means the closing was taken up again and
  // finished.
  steps.close_all_channels = [&] {
    if (!failed) {
      failed = true;
      errors.raise_error(57);
    }
    order += "close ";
  };
  errors.connect(std::move(steps));
  host.stop_signal = 15;
  const ProcessEnded end = run_to_end([&] { errors.check_stop_signal(); }).value();
  // The signal decides the end even though an error was raised later. The steps that belong to an
  // error (abandon, release, prepare) are left out as well.
  EXPECT_EQ(end.signal, 15);
  EXPECT_EQ(host.stdout_bytes, "");
  EXPECT_EQ(order, "close console keyboard handlers ");
}

// `output` and `status` describe the whole run: a version that starts goes on to a normal end with
// nothing written and status 0.
struct VersionCase {
  host::Version version;
  bool starts;
  std::string output;
  int status;
};

TEST(StartUp, SystemVersionCheck) {
  // The limit lies between 2.0 and 2.10, with the minor number counted in hundredths. Version 1.25
  // is refused without a text, 2.0 with one, and both give 255 because the start-up error number
  // is too large for a status.
  const VersionCase cases[] = {
      {{1, 25}, false, "", 255},
      {{2, 0}, false, "\r\nRequires DOS 2.10 or later\r\n", 255},
      {{2, 10}, true, "", 0},
      {{2, 11}, true, "", 0},
      {{3, 30}, true, "", 0},
  };
  for (const VersionCase& c : cases) {
    FakeHost host;
    host.version = c.version;
    runtime::Runtime rt(host);
    bool started = false;
    const ProcessEnded end = run_to_end([&] {
      rt.start();
      // Reached only if start() returns; a refused version ends the program inside it and leaves
      // the flag false.
      started = true;
      rt.errors.end_program();
    }).value();
    EXPECT_EQ(started, c.starts) << c.version.major << "." << c.version.minor;
    EXPECT_EQ(host.stdout_bytes, c.output);
    EXPECT_EQ(end.status, c.status);
  }
}

TEST(StartUp, StringAreaTooSmallIsAStartupError) {
  FakeHost host;
  // A string area of 100 bytes is too small to start with. The text equals that of error 7, but
  // the status of 255 and the missing address show it to be a start-up error.
  runtime::Runtime rt(host, runtime::RuntimeOptions{100});
  const ProcessEnded end = run_to_end([&] { rt.start(); }).value();
  EXPECT_EQ(host.stdout_bytes, "\r\nOut of memory\r\n");
  EXPECT_EQ(end.status, 255);
}

TEST(StartUp, BreakCheckingOffForTheRunAndBackAtTheEnd) {
  FakeHost host;
  runtime::Runtime rt(host);
  ASSERT_TRUE(run_to_end([&] {
    rt.start();
    // Checked inside the run, between start and end, because after run_to_end the modes have
    // already been restored.
    EXPECT_TRUE(host.keyboard_modes_entered);
    EXPECT_FALSE(host.keyboard_modes_restored);
    rt.errors.end_program();
  }));
  EXPECT_TRUE(host.keyboard_modes_restored);
}

// The system's answer to an allocation it cannot make reaches the program
// through the handler the runtime installs (a real address-space limit is
// in tests/e2e/memory_test.cc); called here as the allocator would call it.
TEST(OutOfMemory, AFailedAllocationIsOutOfMemoryThroughTheOrdinaryEnd) {
  runtime::number_source_files(convert::kSourceFiles);
  testing_support::ChannelRig rig;
  rig.open("out.raw", runtime::ChannelMode::output, 2);
  rig.rt.channels.select_output(2);
  // Written before the failure, so that the file can show whether the ordinary end still closes
  // channels and keeps their data.
  rig.rt.channels.write_item(rig.text("written before"), runtime::After::end_of_line);
  const std::new_handler on_failure = std::get_new_handler();
  // Stops the test if no handler is installed; calling a null pointer below would bring down the
  // whole test program.
  ASSERT_NE(on_failure, nullptr);
  const ProcessEnded end = run_to_end([&] {
    runtime::OperationScope scope(rig.rt.errors, site_at("convert/scene_scan.cc", 0x12, 3));
    // An allocator calls the handler again and again until memory is found, so a handler that
    // can't free any must not return. This one ends the program with error 7, and the open scope
    // gives the address 2012:0003.
    on_failure();
  }).value();
  EXPECT_EQ(end.status, 7);
  EXPECT_EQ(end.signal, 0);
  EXPECT_NE(rig.host.stdout_bytes.find("\r\nOut of memory in module FACETUP  at address 2012:0003\r\n"),
            std::string::npos) << rig.host.stdout_bytes;
  EXPECT_TRUE(rig.host.keyboard_modes_restored);
  EXPECT_EQ(rig.file("out.raw"), "written before\r\n");
}

TEST(OutOfMemory, TheHandlerBelongsToTheLatestRuntimeWhileItLives) {
  // The handler may be null or one set by somebody else; it is only compared, to see that the same
  // one is back.
  const std::new_handler before = std::get_new_handler();
  {
    // The inner block ends the life of the Errors object, which must put the former handler back
    // as it goes. A handler left behind would serve an object that no longer exists.
    FakeHost host;
    Errors errors(host);
    EXPECT_NE(std::get_new_handler(), before);
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
