#include "runtime/errors/errors.h"

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <new>

#include "runtime/errors/messages.h"

namespace runtime {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kOutOfMemory = 7;
// Set aside at start for the error end after a failed allocation: far more
// than its report and the console's last frame take.
constexpr std::size_t kReserveBytes = 64 * 1024;

// The Errors that a failed allocation goes to. Allocation failures come
// here rather than as std::bad_alloc: nothing in the program catches an
// exception, and one that escaped would abort with the terminal still raw.
Errors* g_memory_owner = nullptr;

void on_failed_allocation() {
  if (g_memory_owner == nullptr) throw std::bad_alloc();
  g_memory_owner->out_of_memory();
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

Errors::Errors(host::Host& host)
    : host_(host),
      stop_signal_flag_(host.stop_signal_flag()),
      previous_owner_(g_memory_owner),
      previous_handler_(std::set_new_handler(on_failed_allocation)) {
  g_memory_owner = this;
  // Known before anything else can fail, so that even the earliest report
  // keeps to the key prompt rule.
  set_console_flags(!host.stdin_is_console(), !host.stdout_is_console());
  reserve_ = std::make_unique<char[]>(kReserveBytes);
}

Errors::~Errors() {
  if (g_memory_owner != this) return;
  g_memory_owner = previous_owner_;
  std::set_new_handler(previous_handler_);
}

void Errors::out_of_memory() {
  if (out_of_memory_) host_.exit_process(exit_status_for(kOutOfMemory));
  out_of_memory_ = true;
  reserve_.reset();
  raise_error(kOutOfMemory);
}

int exit_status_for(int exit_reason) {
  if (exit_reason == 0) return 0;
  if (exit_reason >= 1 && exit_reason <= 255) return exit_reason;
  return 255;
}

// The report is put together in place, with no allocation, so that it
// can still be written when memory has run out.
Errors::Report::Report(int error_number, const CallSite& site) {
  add(kCrLf);
  add(message_text(error_number));
  if (error_number < kFirstStartupError) {
    add(kReportIn);
    add(kReportModule);
    add(kModuleName);
    add(kReportAtAddress);
    add_hex4(site.segment());
    add(":");
    add_hex4(site.offset());
  }
  add(kCrLf);
}

void Errors::Report::add(std::string_view text) {
  const std::size_t n = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.data(), n, bytes_.data() + size_);
  size_ += n;
}

void Errors::Report::add_hex4(std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) add(std::string_view(&kDigits[(value >> shift) & 0xF], 1));
}

std::string Errors::report_text(int error_number, const CallSite& site) {
  return std::string(Report(error_number, site).text());
}

void Errors::run(std::vector<Action>& actions) {
  for (Action& a : actions) a();
}

void Errors::write_direct(std::string_view bytes) {
  // Failures are ignored: there is nobody left to tell.
  while (!bytes.empty()) {
    const auto r = host_.write_stdout(bytes.data(), bytes.size());
    if (!r.ok() || r.value == 0) return;
    bytes.remove_prefix(r.value);
  }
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
  write_direct(Report(error_number, site_).text());
  if (report_line_end_) {
    report_line_end_();
    report_line_end_();
  }
  finish();
}

void Errors::startup_error(int error_number) {
  exit_reason_ = error_number;
  write_direct(Report(error_number, site_).text());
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
  // Before the console is set up there is no keyboard to wait on.
  if (!key_wait_) return;
  write_direct(kCrLf);
  write_direct(kKeyPrompt);
  idle_pause();
  key_wait_();
  write_direct(kCrLf);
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
