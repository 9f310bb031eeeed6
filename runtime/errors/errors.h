// Every way the program ends: the normal end, an error with its report, a
// start-up error, and a stop signal from outside.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/host.h"
#include "runtime/errors/call_site.h"

namespace runtime {

// The exit status a run ends with. An error report exits with the error's
// number so that scripts can tell failure from success; numbers that do not
// fit a status (bookkeeping and start-up errors) exit with 255.
int exit_status_for(int exit_reason);

class Errors {
 public:
  using Action = std::function<void()>;

  // From here on a failed allocation anywhere in the program is error 7
  // "Out of memory" (see out_of_memory), until this object goes.
  explicit Errors(host::Host& host);
  ~Errors();
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  // Actions run in the order they were registered.
  void on_end(Action a) { end_actions_.push_back(std::move(a)); }      // every end
  void on_error(Action a) { error_actions_.push_back(std::move(a)); }  // before a report
  void on_exit(Action a) { exit_actions_.push_back(std::move(a)); }    // after the end actions
  // A job-control stop: the terminal given back before the process stops,
  // taken again when it goes on (also after a stop the program did not see).
  void on_suspend(Action a) { suspend_actions_.push_back(std::move(a)); }
  void on_resume(Action a) { resume_actions_.push_back(std::move(a)); }

  // The console's part in an error report: before it the display must show
  // the truth; after it the tracked cursor has moved by the report's line ends.
  void on_before_report(Action a) { before_report_ = std::move(a); }
  void on_report_line_end(Action a) { report_line_end_ = std::move(a); }
  // Waits for one key press, typed-ahead keys discarded, nothing echoed.
  void on_key_wait(Action a) { key_wait_ = std::move(a); }

  // Set once at start-up: whether standard input / output are not the console.
  void set_console_flags(bool stdin_redirected, bool stdout_redirected) {
    stdin_redirected_ = stdin_redirected;
    stdout_redirected_ = stdout_redirected;
  }
  bool stdin_redirected() const { return stdin_redirected_; }
  bool stdout_redirected() const { return stdout_redirected_; }

  [[noreturn]] void end_program();
  [[noreturn]] void raise_error(int error_number);
  // A start-up error: CR LF, the text, CR LF, no location, no prompt.
  [[noreturn]] void startup_error(int error_number);
  // A stop signal from outside: the channels are closed with what they
  // hold, the console is given back, then the process ends by that signal.
  [[noreturn]] void stop_by_signal(int signal);
  // Acts on a signal that has arrived since the last look: a stop signal
  // ends the program; a job-control stop suspends it and comes back.
  void check_stop_signal() {
    if (*stop_signal_flag_ != 0) act_on_signals();
  }
  void act_on_signals();
  // Whether a signal waits to be acted on.
  bool signal_noted() const { return *stop_signal_flag_ != 0; }

  int exit_reason() const { return exit_reason_; }

  // An allocation that failed: the room set aside at start is given back,
  // so that the error end (its report, the console given back) has what it
  // needs, and error 7 is raised. Should the end itself run out again, the
  // process ends at once with the same status.
  [[noreturn]] void out_of_memory();

  // The call site of the operation under way (see call_site.h).
  void enter_operation(const CallSite& site) {
    if (depth_++ == 0) site_ = site;
  }
  void leave_operation() { --depth_; }
  const CallSite& call_site() const { return site_; }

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

  [[noreturn]] void finish();
  void run(std::vector<Action>& actions);
  void run_exit_actions_once();
  void write_direct(std::string_view bytes);
  void key_prompt();

  host::Host& host_;
  const volatile std::sig_atomic_t* stop_signal_flag_;
  std::vector<Action> end_actions_;
  std::vector<Action> error_actions_;
  std::vector<Action> exit_actions_;
  std::vector<Action> suspend_actions_;
  std::vector<Action> resume_actions_;
  Action before_report_;
  Action report_line_end_;
  Action key_wait_;
  bool stdin_redirected_ = false;
  bool stdout_redirected_ = false;
  int exit_reason_ = 0;
  int depth_ = 0;
  CallSite site_{};
  bool ending_ = false;
  bool exit_actions_run_ = false;
  // The stop signal the program is ending by, or 0.
  int ending_signal_ = 0;
  std::unique_ptr<char[]> reserve_;
  bool out_of_memory_ = false;
  // Whoever took allocation failures before this object (a test may hold
  // several), given them back when it goes.
  Errors* previous_owner_ = nullptr;
  std::new_handler previous_handler_ = nullptr;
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
