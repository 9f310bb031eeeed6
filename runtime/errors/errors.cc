#include "runtime/errors/errors.h"

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <new>

#include "runtime/errors/messages.h"

namespace runtime {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// What each line that explains an error begins with, as the program's other
// lines on standard error do.
constexpr std::string_view kExplanationStart = "facetup: ";
// Set aside at start for the error end after a failed allocation: far more
// than its report and the console's last frame take.
constexpr std::size_t kReserveBytes = 64 * 1024;

// The Errors that a failed allocation goes to. Allocation failures come
// here rather than as std::bad_alloc: nothing in the program catches an
// exception, and one that escaped would abort with the terminal still raw.
Errors* g_memory_owner = nullptr;

void on_failed_allocation() {
  if (g_memory_owner == nullptr) throw std::bad_alloc();
  g_memory_owner->raise_out_of_memory();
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

void Errors::raise_out_of_memory() {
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

void Errors::end(Ending how, int number) {
  ending_ = true;
  // A transfer that the ending by a stop signal broke off (a terminal that
  // takes nothing more) raises its error: that ending goes on, with no
  // report.
  if (how == Ending::error && ending_signal_ != 0) {
    how = Ending::stop_signal;
    number = ending_signal_;
  }
  switch (how) {
    case Ending::startup_error:
      // Before the program's first statement: only the handlers installed
      // so far are put back.
      exit_reason_ = number;
      host_.write_all_stdout(Report(number, site_).text());
      if (stdout_redirected_ && host_.stderr_is_console()) host_.write_all_stderr(Report(number, site_).text());
      host_.restore_signal_handlers();
      host_.exit_process(exit_status_for(number));
      std::abort();  // a virtual call is not known not to return
    case Ending::normal:
      exit_reason_ = 0;
      break;
    case Ending::error:
      exit_reason_ = number;
      report(number);
      break;
    case Ending::stop_signal:
      ending_signal_ = number;
      break;
  }
  // 1. Every channel is closed with what it holds. A close that fails comes
  //    back here through raise_error; the channels closed already stay
  //    closed, so each pass gets further.
  run(steps_.close_all_channels);
  // 2. After an error, on the console, the key prompt: once.
  if (how != Ending::stop_signal && !prompted_) {
    prompted_ = true;
    if (exit_reason_ != 0 && !stdin_redirected_ && !stdout_redirected_) key_prompt();
  }
  // 3. The display, the keyboard and the signal handlers put back: once,
  //    also when a stop signal during the key prompt ends the program from
  //    there.
  if (!restored_) {
    restored_ = true;
    run(steps_.restore_console);
    run(steps_.restore_keyboard);
    run(steps_.restore_signal_handlers);
  }
  // 4. What the user is still to be told on standard error.
  tell_standard_error(how);
  // 5. The process ends.
  if (how == Ending::stop_signal) host_.end_by_signal(ending_signal_);
  host_.exit_process(exit_status_for(exit_reason_));
  std::abort();
}

void Errors::report(int error_number) {
  run(steps_.abandon_statement);
  run(steps_.release_intermediates);
  // Back to the start-up setting: round to nearest, nothing pending.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  run(steps_.prepare_report);
  const Report r(error_number, site_);
  host_.write_all_stdout(r.text());
  run(steps_.report_line_end);
  run(steps_.report_line_end);
  // Standard output redirected, the report went into a file or a pipe
  // while the terminal shows an emptied screen: the user is told there
  // too, once the terminal is given back.
  if (stdout_redirected_ && r.text().size() <= reports_for_stderr_.size() - reports_kept_) {
    std::copy_n(r.text().data(), r.text().size(), reports_for_stderr_.data() + reports_kept_);
    reports_kept_ += r.text().size();
  }
  keep_explanation(error_number);
}

void Errors::keep_explanation(int error_number) {
  const Explainer* const layer = std::exchange(layer_explainer_, nullptr);
  // Told only on a terminal; out of memory, there is no room to find out
  // more.
  if (error_number == kOutOfMemory || !host_.stderr_is_console()) return;
  Explanation words;
  if (layer != nullptr) layer->explain(error_number, words);
  if (program_explainer_ != nullptr) program_explainer_->explain(error_number, words);
  if (words.empty()) return;
  const std::string_view parts[] = {kExplanationStart, words.text(), kCrLf};
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if (size > explanations_.size() - explanations_kept_) return;
  for (std::string_view part : parts) {
    std::copy_n(part.data(), part.size(), explanations_.data() + explanations_kept_);
    explanations_kept_ += part.size();
  }
}

void Errors::tell_standard_error(Ending how) {
  if (how == Ending::stop_signal) return;
  const std::string_view told =
      how == Ending::normal ? closing_note_ : std::string_view(reports_for_stderr_.data(), reports_kept_);
  const std::string_view explained =
      how == Ending::normal ? std::string_view() : std::string_view(explanations_.data(), explanations_kept_);
  if ((told.empty() && explained.empty()) || !host_.stderr_is_console()) return;
  host_.write_all_stderr(told);
  host_.write_all_stderr(explained);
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
      if (!given_back) {
        run(steps_.give_display_back);
        run(steps_.restore_keyboard);
      }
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
  if (take_again) {
    run(steps_.take_display_again);
    run(steps_.enter_keyboard);
  }
}

void Errors::key_prompt() {
  // Before the console is set up there is no keyboard to wait on.
  if (!steps_.wait_for_key) return;
  host_.write_all_stdout(kCrLf);
  host_.write_all_stdout(kKeyPrompt);
  idle_pause();
  run(steps_.wait_for_key);
  host_.write_all_stdout(kCrLf);
}

}  // namespace runtime
