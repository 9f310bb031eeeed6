// Every way the program ends: the normal end, an error with its report, a
// start-up error, and a stop signal from outside.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "runtime/errors/call_site.h"
#include "runtime/errors/error_numbers.h"

namespace runtime {

// The exit status a run ends with. An error report exits with the error's
// number so that scripts can tell failure from success; numbers that do not
// fit a status (bookkeeping and start-up errors) exit with 255.
int exit_status_for(int exit_reason);

class Errors {
 public:
  using Action = std::function<void()>;

  explicit Errors(host::Host& host) : host_(host), stop_signal_flag_(host.stop_signal_flag()) {}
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

  // The call site of the operation under way (see call_site.h).
  void enter_operation(const CallSite& site) {
    if (depth_++ == 0) site_ = site;
  }
  void leave_operation() { --depth_; }
  const CallSite& call_site() const { return site_; }

  // The report's bytes for an error at a call site.
  static std::string report_text(int error_number, const CallSite& site);

 private:
  [[noreturn]] void finish();
  void run(std::vector<Action>& actions);
  void run_exit_actions_once();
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
