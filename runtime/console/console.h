// The text screen and the keyboard.
//
// The screen is a model held in memory (ScreenModel) that every operation
// changes; the terminal is brought up to date from it in batches. With
// standard output redirected the shown bytes go to standard output instead.
#pragma once

#include <memory>
#include <variant>

#include "host/host.h"
#include "runtime/console/clock_count.h"
#include "runtime/console/count_row.h"
#include "runtime/errors/call_site.h"
#include "runtime/errors/errors.h"
#include "runtime/shortcuts.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/strings.h"

namespace runtime {

class Errors;

// What show_picture formats into its field: a number (a single, widened
// exactly, or a double) or a text.
using PictureValue = std::variant<Double, StringValue>;

class Console {
 public:
  // The operations that draw or poll read the clock only every so many
  // calls; the terminal is drawn and the keyboard looked at when it says.
  // Even the scan's slowest way (a triangle statement by statement, about
  // 0.1 us a call) reaches the next reading within some 30 us, far inside
  // the keyboard's 2 ms between looks and the drawing's 30 ms. Where the
  // program waits (input_waited) or a key is to be told by time, the next
  // want reads the clock.
  static constexpr int kCallsPerClockReading = 256;

  Console(host::Host& host, Errors& errors, Strings& strings, bool shortcuts = true);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Start-up: reads the display's geometry; the display itself is not
  // touched until the first operation.
  void probe();

  void clear_screen(CallSite site = CallSite::here());
  void move_cursor(int row, int column, CallSite site = CallSite::here());
  void show_text(const StringValue& text, CallSite site = CallSite::here());
  void end_line(CallSite site = CallSite::here());
  void show_picture(const StringValue& picture, const PictureValue& value, CallSite site = CallSite::here());
  // The same for a number, the count row's kind, without a variant to build.
  void show_picture(const StringValue& picture, Double value, CallSite site = CallSite::here());
  // move_cursor (row, column), then show_picture (picture, value): the
  // count row as a caller's own loop shows it, with no statement between.
  // Shortcut, inline: the count row as last time, one more (count_row.h).
  void show_picture_at(int row, int column, const StringValue& picture, Double value,
                       CallSite site = CallSite::here()) {
    if (count_row_.show_if_armed(row, column, picture, value)) return;
    show_picture_at_in_general(row, column, picture, value, site);
  }
  // The rule is poll_key_in_general (console.cc). Shortcut, inline: a poll
  // that cannot find a key only looks for a stop signal. That is a poll
  // when nothing can come any more (redirected input that has ended, or
  // none at all, and no terminal to draw), and a poll that comes before the
  // clock is read again after one that found nothing, with no drawing due
  // and no look at the terminal due at that reading.
  StringValue poll_key(CallSite site = CallSite::here()) {
    if (poll_finds_nothing()) return {};
    return poll_key_in_general(site);
  }
  // Whether each of the next `polls` polls would find nothing by that
  // shortcut, with nothing else wanting the clock between them: if so they
  // are counted off at once, and each of them then only looks for a stop
  // signal (the caller's part).
  [[gnu::always_inline]] bool next_polls_find_nothing(int polls) {
    if (shortcuts_ && nothing_to_poll_) return true;
    if (shortcuts_ && clock_.quiet && clock_.calls_to_reading > polls) {
      clock_.calls_to_reading -= polls;
      return true;
    }
    return false;
  }
  // That shortcut alone: true, the stop signal looked at, for a poll that
  // cannot find a key; false, with nothing done, for one that might.
  [[gnu::always_inline]] bool poll_finds_nothing() {
    if (!next_polls_find_nothing(1)) return false;
    taken(Shortcut::key_poll);
    errors_.check_stop_signal();
    return true;
  }

  // Bytes shown one by one (the screen device of the channels).
  void show_char(unsigned char byte);

  // Brings the terminal up to date now.
  void flush();
  // After a read of the program's input that may have waited (a pipe, a
  // device, the terminal): the count of wants says nothing of the time
  // that passed, so the next want reads the clock; and from now on a key
  // sequence begun is waited for in the poll (see Keyboard).
  void input_waited();

  // The console's steps in the program's end (Errors::Steps).
  // Before an error report: the display shows the truth, the report goes
  // where the terminal's cursor stands.
  void before_report();
  // After each CR LF of the report: the tracked cursor moves with it.
  void report_line_end();
  // The key prompt's wait: typed-ahead keys discarded, one key taken whole.
  void wait_for_key();
  // At the end: the display given back as the program found it.
  void restore();
  // Around a job-control stop: the display given back, and taken again.
  void give_back();
  void take_again();

  int width() const;
  int rows() const;
  int cursor_row() const;
  int cursor_column() const;

  class Impl;

 private:
  StringValue poll_key_in_general(CallSite site);
  void show_picture_at_in_general(int row, int column, const StringValue& picture, Double value, CallSite site);

  // The clock is read only every kCallsPerClockReading-th time an
  // operation wants it (Impl counts them here); `quiet` holds from a poll
  // that found nothing until the next reading (see poll_key).
  ClockCount clock_;
  CountRow count_row_;  // on Impl's model and output

  std::unique_ptr<Impl> impl_;
  Errors& errors_;
  const bool shortcuts_;
  bool nothing_to_poll_ = false;  // for good, once it is so
};

}  // namespace runtime
