// Every way the program ends: the normal end, an error with its report, a
// start-up error, and a stop signal from outside; and a job-control stop,
// from which it comes back. The order of each is written in Errors::end and
// Errors::act_on_signals.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "runtime/errors/call_site.h"
#include "runtime/errors/error_numbers.h"
#include "runtime/errors/explanation.h"

namespace runtime {

// The exit status a run ends with. An error report exits with the error's
// number so that scripts can tell failure from success; numbers that do not
// fit a status (bookkeeping and start-up errors) exit with 255.
int exit_status_for(int exit_reason);

class Errors {
 public:
  using Action = std::function<void()>;

  // What the other parts of the program do when it ends or is stopped,
  // each named by what it does; when, and in which order, is end()'s.
  // A step left empty is passed over.
  struct Steps {
    Action abandon_statement;        // the print or read statement under way, without a line end
    Action release_intermediates;    // the intermediate strings of the expression under way
    Action prepare_report;           // the display shows the truth; the report goes to the cursor
    Action report_line_end;          // each CR LF of the report moves the tracked cursor
    Action close_all_channels;       // every open channel closed, outputs flushed first
    Action wait_for_key;             // typed-ahead keys discarded, one key waited for, not echoed
    Action restore_console;          // the display given back as the program found it
    Action restore_keyboard;         // the keyboard's modes put back
    Action enter_keyboard;           // the keyboard's modes of the run taken again
    Action restore_signal_handlers;  // the handlers the program found put back
    // A job-control stop: the display given back before the process stops,
    // taken again when it goes on (also after a stop the program did not see).
    Action give_display_back;
    Action take_display_again;
  };

  // From here on a failed allocation anywhere in the program is error 7
  // "Out of memory" (see raise_out_of_memory), until this object goes.
  explicit Errors(host::Host& host);
  ~Errors();
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  // Start-up: the steps of the parts taking part.
  void connect(Steps steps) { steps_ = std::move(steps); }

  // Set once at start-up: whether standard input / output are not the console.
  void set_console_flags(bool stdin_redirected, bool stdout_redirected) {
    stdin_redirected_ = stdin_redirected;
    stdout_redirected_ = stdout_redirected;
  }

  // A line for the user at the program's normal end (`line` a literal,
  // with its line end): written to standard error once the display has been
  // given back, when standard error is a terminal. A later call replaces it.
  void set_closing_note(std::string_view line) { closing_note_ = line; }

  // The ways out; see end().
  [[noreturn]] void end_program() { end(Ending::normal, 0); }
  [[noreturn]] void raise_error(int error_number) {
    check_error_expected();
    end(Ending::error, error_number);
  }
  // The same, with who can say what the error concerns (see explain_by).
  [[noreturn]] void raise_error(int error_number, const Explainer& why) {
    layer_explainer_ = &why;
    raise_error(error_number);
  }

  // Who can say what an error raised from now on concerns (none: nullptr);
  // returns whoever could before. Asked first; then the program's own
  // explainer, which knows what the program was doing, may add to the
  // words or replace them. The words are told on standard error after the
  // display is given back (and after the report, where that goes there
  // too), only when standard error is a terminal: "facetup: ", the words,
  // a line end.
  const Explainer* explain_by(const Explainer* layer) { return std::exchange(layer_explainer_, layer); }
  void set_program_explainer(const Explainer* program) { program_explainer_ = program; }
  // A start-up error: CR LF, the text, CR LF, no location, no prompt.
  [[noreturn]] void startup_error(int error_number) { end(Ending::startup_error, error_number); }
  // A stop signal from outside: the channels are closed with what they
  // hold, the console is given back, then the process ends by that signal.
  [[noreturn]] void stop_by_signal(int signal) { end(Ending::stop_signal, signal); }

  // Acts on a signal that has arrived since the last look: a stop signal
  // ends the program; a job-control stop suspends it and comes back.
  void check_stop_signal() {
    if (*stop_signal_flag_ != 0) act_on_signals();
  }
  void act_on_signals();
  // Whether a signal waits to be acted on.
  bool signal_noted() const { return *stop_signal_flag_ != 0; }

  // An allocation that failed: the room set aside at start is given back,
  // so that the error end (its report, the console given back) has what it
  // needs, and error 7 is raised. Should the end itself run out again, the
  // process ends at once with the same status.
  [[noreturn]] void raise_out_of_memory();

  // The call site of the operation under way (see call_site.h).
  void enter_operation(const CallSite& site) {
    if (depth_++ == 0) site_ = site;
  }
  void leave_operation() { --depth_; }

  // The report's bytes for an error at a call site.
  static std::string report_text(int error_number, const CallSite& site);

 private:
  // The report's bytes, held in the object itself.
  class Report {
   public:
    Report(int error_number, const CallSite& site);
    std::string_view text() const { return {bytes_.data(), size_}; }

   private:
    void add(std::string_view text);
    void add_hex4(std::uint16_t value);
    std::array<char, 128> bytes_{};
    std::size_t size_ = 0;
  };

  enum class Ending { normal, error, startup_error, stop_signal };
  // Every end of the program, in order; `number` is the error's or the
  // signal's.
  [[noreturn]] void end(Ending how, int number);
  void report(int error_number);
  // The words on the error just reported, kept for standard error.
  void keep_explanation(int error_number);
  // After the display is given back, on a terminal that standard error is:
  // the reports that went where the user does not look, or the closing note.
  void tell_standard_error(Ending how);
  void key_prompt();
  static void run(const Action& step) {
    if (step) step();
  }

  friend class NoErrorsHere;
  // (Once the program ends, a failing close comes back as an error from
  // wherever that end began.)
  void check_error_expected() const {
#if defined(FACETUP_COUNT_SHORTCUTS)
    if (no_errors_depth_ > 0 && !ending_) std::abort();
#endif
  }
  int no_errors_depth_ = 0;
  bool ending_ = false;

  host::Host& host_;
  const volatile std::sig_atomic_t* stop_signal_flag_;
  Steps steps_;
  bool stdin_redirected_ = false;
  bool stdout_redirected_ = false;
  int exit_reason_ = 0;
  int depth_ = 0;
  CallSite site_{};
  bool prompted_ = false;
  std::string_view closing_note_;
  // The reports of this end, kept for standard error; a report that no
  // longer fits is left out.
  std::array<char, 384> reports_for_stderr_{};
  std::size_t reports_kept_ = 0;
  const Explainer* layer_explainer_ = nullptr;
  const Explainer* program_explainer_ = nullptr;
  // The explanations of this end's reports, one line each, in order.
  std::array<char, 1024> explanations_{};
  std::size_t explanations_kept_ = 0;
  bool restored_ = false;
  // The stop signal the program is ending by, or 0.
  int ending_signal_ = 0;
  std::unique_ptr<char[]> reserve_;
  bool out_of_memory_ = false;
  // Whoever took allocation failures before this object (a test may hold
  // several), given them back when it goes.
  Errors* previous_owner_ = nullptr;
  std::new_handler previous_handler_ = nullptr;
};

// Marks a stretch of the converter's where no error can be raised: its
// lane beside the statements takes only what cannot fail, leaving every
// error to the statements, which report it where they call. In builds with
// tests an error raised inside is a fault of the program (it aborts).
class NoErrorsHere {
 public:
  explicit NoErrorsHere(Errors& errors) : errors_(errors) { ++errors_.no_errors_depth_; }
  ~NoErrorsHere() { --errors_.no_errors_depth_; }
  NoErrorsHere(const NoErrorsHere&) = delete;
  NoErrorsHere& operator=(const NoErrorsHere&) = delete;

 private:
  Errors& errors_;
};

// A stretch in which errors are explained by `layer` (see explain_by).
class ExplainedBy {
 public:
  ExplainedBy(Errors& errors, const Explainer& layer) : errors_(errors), before_(errors.explain_by(&layer)) {}
  ~ExplainedBy() { errors_.explain_by(before_); }
  ExplainedBy(const ExplainedBy&) = delete;
  ExplainedBy& operator=(const ExplainedBy&) = delete;

 private:
  Errors& errors_;
  const Explainer* before_;
};

// Marks the extent of one runtime operation called by the converter.
class OperationScope {
 public:
  OperationScope(Errors& errors, const CallSite& site) : errors_(errors) { errors_.enter_operation(site); }
  ~OperationScope() { errors_.leave_operation(); }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  Errors& errors_;
};

}  // namespace runtime
