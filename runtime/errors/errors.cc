#include "runtime/errors/errors.h"

#include <cfenv>
#include <cstdlib>

#include "runtime/errors/messages.h"

namespace runtime {
namespace {

constexpr std::string_view kCrLf = "\r\n";

void append_hex4(std::string& out, std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

// The old system's pause before the key wait was a fixed count of idle
// rounds; the volatile keeps the compiler from removing it.
void idle_pause() {
  volatile unsigned sink = 0;
  for (unsigned round = 0; round < 200; ++round) {
    for (unsigned step = 0; step < 1000; ++step) sink = sink + 1;
  }
}

}  // namespace

int exit_status_for(int exit_reason) {
  if (exit_reason == 0) return 0;
  if (exit_reason >= 1 && exit_reason <= 255) return exit_reason;
  return 255;
}

std::string Errors::report_text(int error_number, const CallSite& site) {
  std::string out{kCrLf};
  out += message_text(error_number);
  if (error_number < kFirstStartupError) {
    out += kReportIn;
    out += kReportModule;
    out += kModuleName;
    out += kReportAtAddress;
    append_hex4(out, site.segment());
    out += ':';
    append_hex4(out, site.offset());
  }
  out += kCrLf;
  return out;
}

void Errors::run(std::vector<Action>& actions) {
  for (Action& a : actions) a();
}

void Errors::end_program() {
  exit_reason_ = 0;
  finish();
}

void Errors::raise_error(int error_number) {
  // A transfer that the ending by a stop signal broke off (a terminal that
  // takes nothing more): that ending goes on, with no report.
  if (ending_signal_ != 0) stop_by_signal(ending_signal_);
  exit_reason_ = error_number;
  run(error_actions_);
  // Back to the start-up setting: round to nearest, nothing pending.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  if (before_report_) before_report_();
  host_.write_all_stdout(report_text(error_number, site_));
  if (report_line_end_) {
    report_line_end_();
    report_line_end_();
  }
  finish();
}

void Errors::startup_error(int error_number) {
  exit_reason_ = error_number;
  host_.write_all_stdout(report_text(error_number, site_));
  host_.restore_signal_handlers();
  host_.exit_process(exit_status_for(error_number));
  std::abort();  // a virtual call is not known not to return
}

void Errors::stop_by_signal(int signal) {
  ending_signal_ = signal;
  // A channel whose last write fails comes back here through raise_error;
  // the channels closed already stay closed.
  run(end_actions_);
  run_exit_actions_once();
  host_.end_by_signal(signal);
  std::abort();
}

void Errors::act_on_signals() {
  bool given_back = false;
  bool take_again = false;
  for (;;) {
    const int stop = host_.pending_stop_signal();
    // A signal while the program ends by another one changes nothing.
    if (ending_signal_ != 0) {
      host_.pending_suspend_signal();
      host_.take_continued();
      return;
    }
    if (stop != 0) stop_by_signal(stop);
    if (const int suspend = host_.pending_suspend_signal(); suspend != 0) {
      if (!given_back) run(suspend_actions_);
      given_back = true;
      host_.suspend_by_signal(suspend);
      take_again = true;
      continue;  // a stop signal sent meanwhile comes first
    }
    if (host_.take_continued()) {
      take_again = true;
      continue;
    }
    break;
  }
  if (take_again) run(resume_actions_);
}

void Errors::key_prompt() {
  host_.write_all_stdout(kCrLf);
  host_.write_all_stdout(kKeyPrompt);
  idle_pause();
  if (key_wait_) key_wait_();
  host_.write_all_stdout(kCrLf);
}

void Errors::finish() {
  // An error raised by an end action (a failing close) comes back through
  // raise_error and finishes from there; the channels it has closed already
  // stay closed, so the end actions make progress each time.
  run(end_actions_);
  if (!ending_) {
    ending_ = true;
    if (exit_reason_ != 0 && !stdin_redirected_ && !stdout_redirected_) key_prompt();
  }
  run_exit_actions_once();
  host_.exit_process(exit_status_for(exit_reason_));
  std::abort();
}

void Errors::run_exit_actions_once() {
  // A stop signal during the key prompt ends the program from there: the
  // terminal is given back all the same.
  if (exit_actions_run_) return;
  exit_actions_run_ = true;
  run(exit_actions_);
}

}  // namespace runtime
