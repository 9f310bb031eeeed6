// The console: the screen model, the terminal it is drawn on, redirected
// standard output, and the keyboard, behind the operations the converter and
// the channels call.
#include "runtime/console/console.h"

#include <optional>

#include "runtime/console/keyboard.h"
#include "runtime/console/picture.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/screen_model.h"
#include "runtime/console/shown_picture.h"
#include "runtime/console/terminal_renderer.h"
#include "runtime/errors/errors.h"

namespace runtime {
namespace {

constexpr std::int64_t kRefreshIntervalMicroseconds = ClockCount::kDrawingIntervalMicroseconds;

int width_for(int columns) { return columns >= 80 ? 80 : 40; }
int rows_for(int lines) { return lines >= 50 ? 50 : (lines >= 43 ? 43 : 25); }

}  // namespace

class Console::Impl {
 public:
  Impl(host::Host& host, Errors& errors, Strings& strings, ClockCount& clock_count, CountRow& count_row,
       bool shortcuts)
      : host_(host),
        errors_(errors),
        strings_(strings),
        model_(80, 25),
        output_(host),
        picture_(count_row.picture()),
        clock_count_(clock_count),
        count_row_(count_row),
        shortcuts_(shortcuts) {
    count_row_.attach(model_, output_);
  }

  void probe();
  void clear_screen();
  void move_cursor(int row, int column);
  // After show_picture_at: the count row's inline shortcut armed for what
  // holds now and will hold (see count_row.h), or disarmed.
  void arm_count_row(int row, int column, const StringValue& picture);
  std::optional<CountRow::Destination> count_row_destination(int row, int column, const StringValue& picture) const;
  void show_text(std::string_view text);
  void show_char(std::uint8_t byte);
  template <class Value>
  void show_picture(std::string_view picture, const Value& value);
  Key poll_key();
  // Whether no poll can ever find a key again, nor draw anything (redirected
  // input that has ended, or none, and no terminal).
  bool nothing_to_poll() const { return !renderer_ && (!keyboard_ || keyboard_->input_ended()); }
  void flush();
  void input_waited();
  // The console's steps in the program's end.
  void before_report();
  void report_line_end();
  void key_wait();
  void restore();
  void suspend();
  void resume();

  const ScreenModel& model() const { return model_; }
  Errors& errors() { return errors_; }
  Strings& strings() { return strings_; }

 private:
  // The first operation that touches the display; it is drawn at once, so
  // the terminal's cursor is hidden from then on.
  void take_over() {
    if (model_.taken_over()) return;
    model_.take_over();
    clock_count_.last_drawn = ClockCount::kLongAgo;
    clock_count_.quiet = false;
  }
  // After the model changed: the terminal catches up when it is time.
  // Also the moment to act on a stop signal from outside: a program that
  // only draws (and never polls) can be stopped too.
  void changed() {
    if (renderer_) changed_at(clock());
  }
  // The clock, read only every kCallsPerClockReading-th time it is wanted:
  // a reading costs more than a whole triangle's other work, and the
  // operations that want it come some millions of times a second. Where
  // they do not (the program waited, or a key waits to be told by time),
  // the count is cut short.
  std::int64_t clock() {
    if (--clock_count_.calls_to_reading > 0) return clock_count_.reading;
    clock_count_.calls_to_reading = Console::kCallsPerClockReading;
    clock_count_.quiet = false;
    return clock_count_.reading = host_.now_microseconds();
  }
  // The next want reads the clock.
  void read_clock_next() {
    clock_count_.calls_to_reading = 0;
    clock_count_.quiet = false;
  }
  void changed_at(std::int64_t now) {
    if (now - clock_count_.last_drawn < kRefreshIntervalMicroseconds) return;
    errors_.check_stop_signal();
    refresh(now);
  }
  // Whether changed_at(now) would draw.
  bool drawing_due(std::int64_t now) const {
    return renderer_ && model_.taken_over() && !report_written_ && now - clock_count_.last_drawn >= kRefreshIntervalMicroseconds;
  }
  // Once an error report is on the terminal, the terminal's cursor is
  // ahead of the model (the report and the key prompt moved it, scrolling
  // the whole terminal perhaps): nothing is drawn any more.
  void refresh(std::int64_t now) {
    if (!renderer_ || !model_.taken_over() || report_written_) return;
    renderer_->draw(model_);
    clock_count_.last_drawn = now;
  }

  host::Host& host_;
  Errors& errors_;
  Strings& strings_;
  ScreenModel model_;
  std::optional<TerminalRenderer> renderer_;
  RedirectedOutput output_;
  std::optional<Keyboard> keyboard_;
  bool stdout_redirected_ = false;
  bool report_written_ = false;
  bool restored_ = false;
  bool suspended_ = false;  // the terminal given back for a job-control stop
  ShownPicture& picture_;  // kept in count_row_
  ClockCount& clock_count_;
  CountRow& count_row_;
  const bool shortcuts_;
};

void Console::Impl::probe() {
  count_row_.disarm();
  stdout_redirected_ = !host_.stdout_is_console();
  const bool stdin_redirected = !host_.stdin_is_console();
  if (host_.display_present()) {
    const host::TerminalSize size = host_.display_size();
    model_ = ScreenModel(width_for(size.columns), rows_for(size.lines));
    renderer_.emplace(host_, host_.display_utf8(), size);
  }
  keyboard_.emplace(host_, stdin_redirected, host_.display_utf8());
}

void Console::Impl::clear_screen() {
  count_row_.disarm();  // the cursor moves
  take_over();
  model_.clear();
  changed();
}

void Console::Impl::move_cursor(int row, int column) {
  // Checked before anything is touched: a failing call changes nothing.
  if (!model_.allows(row, column)) errors_.raise_error(kIllegalFunctionCall);
  count_row_.disarm();  // the cursor moves
  take_over();
  model_.move_cursor(row, column);
  changed();
}

void Console::Impl::arm_count_row(int row, int column, const StringValue& picture) {
  const auto destination = count_row_destination(row, column, picture);
  if (destination)
    count_row_.arm(*destination, row, column, picture);
  else
    count_row_.disarm();
}

std::optional<CountRow::Destination> Console::Impl::count_row_destination(int row, int column,
                                                                          const StringValue& picture) const {
  if (!shortcuts_ || !picture.is_literal() || !model_.taken_over() || !picture_.stepping()) return {};
  if (stdout_redirected_) {
    if (renderer_ || !picture_.plain_for_output() || !RedirectedOutput::short_line(picture_.line().size()) ||
        !model_.allows(row, column))
      return {};
    return CountRow::Destination::redirected;
  }
  // On a terminal a line that needs no scroll, and none once a report
  // stands there (nothing is drawn then, and the clock's wants go
  // otherwise).
  if (!renderer_ || report_written_ || !picture_.plain_for_screen() ||
      !model_.line_fits_at(row, column, picture_.bytes().size()))
    return {};
  return CountRow::Destination::terminal;
}

void Console::Impl::show_text(std::string_view text) {
  if (stdout_redirected_) {
    output_.show_text(text, model_.width());
    return;
  }
  if (text.empty()) return;
  take_over();
  model_.show_text(text, shortcuts_);
  changed();
}

void Console::Impl::show_char(std::uint8_t byte) {
  if (stdout_redirected_) {
    output_.show_char(byte);
    return;
  }
  take_over();
  model_.show_char(byte);
  changed();
}

template <class Value>
void Console::Impl::show_picture(std::string_view picture, const Value& value) {
  const int error = picture_.format(picture, value);
  const std::string_view shown = picture_.bytes();
  if (stdout_redirected_) {
    // Shortcut of showing byte by byte: a line of bytes that each take one
    // column, shown at once.
    if (shortcuts_ && error == 0 && picture_.plain_for_output()) {
      taken(Shortcut::plain_picture);
      output_.show_plain_line(shown);
      return;
    }
    output_.show_bytes(shown);
    if (error != 0) errors_.raise_error(error);
    output_.show_char(0x0D);
    return;
  }
  take_over();
  // Every byte as show_char shows it (no fit rule); the terminal once after.
  // (Shortcut: a picture with no control byte goes in as one block.)
  model_.show_chars(shown, shortcuts_ && picture_.plain_for_screen());
  if (error != 0) errors_.raise_error(error);
  model_.end_line();
  changed();
}

Key Console::Impl::poll_key() {
  errors_.check_stop_signal();
  if (!keyboard_ || nothing_to_poll()) return {};
  // One reading of the clock serves the drawing and the keyboard; a poll
  // of ended redirected input without a terminal needs none.
  const bool clock_wanted = renderer_.has_value() || keyboard_->needs_clock();
  const std::int64_t now = clock_wanted ? clock() : 0;
  if (renderer_) changed_at(now);
  const Key key = keyboard_->poll(now);
  // A lone ESC becomes the key only when a reading shows that nothing
  // followed it for long enough.
  if (keyboard_->undecided()) {
    read_clock_next();
    return key;
  }
  clock_count_.quiet = !key && keyboard_->nothing_until(now) && !drawing_due(now);
  return key;
}

void Console::Impl::flush() {
  refresh(host_.now_microseconds());
  output_.flush();
}

void Console::Impl::input_waited() {
  read_clock_next();
  if (keyboard_) keyboard_->wait_for_sequence_tails();
}

void Console::Impl::before_report() {
  count_row_.disarm();
  output_.flush();
  if (stdout_redirected_) return;
  // The report is written where the terminal's cursor stands.
  refresh(host_.now_microseconds());
  model_.start_report();
}

void Console::Impl::report_line_end() {
  if (stdout_redirected_) {
    output_.line_end_written();
    return;
  }
  model_.report_line_end();
  report_written_ = true;
}

void Console::Impl::key_wait() {
  clock_count_.quiet = false;  // the wait takes what the terminal sent
  output_.flush();
  // A signal during the wait: a stop signal ends the program from here; a
  // job-control stop comes back, and the wait begins again. A wait that
  // ends otherwise (the terminal gone) is over.
  while (keyboard_ && !keyboard_->wait_for_key() && errors_.signal_noted()) errors_.check_stop_signal();
}

void Console::Impl::restore() {
  if (restored_) return;
  restored_ = true;
  output_.flush();
  // Ended while given back for a stop (a stop signal came meanwhile): the
  // shell has written below the screen since; its lines stay as they are.
  if (!renderer_ || !model_.taken_over() || suspended_) return;
  refresh(host_.now_microseconds());
  // With standard output redirected the display was only cleared: it is
  // left as it is.
  renderer_->give_back(model_, !report_written_, !stdout_redirected_);
}

void Console::Impl::suspend() {
  if (restored_ || !renderer_ || !model_.taken_over()) return;
  refresh(host_.now_microseconds());
  renderer_->give_back(model_, !report_written_);
  suspended_ = true;
}

void Console::Impl::resume() {
  if (restored_ || !renderer_ || !model_.taken_over()) return;
  suspended_ = false;
  renderer_->take_again(model_, !report_written_);
  clock_count_.last_drawn = host_.now_microseconds();
}

// --- the public face ----------------------------------------------------

Console::Console(host::Host& host, Errors& errors, Strings& strings, bool shortcuts)
    : count_row_(shortcuts, clock_),
      impl_(std::make_unique<Impl>(host, errors, strings, clock_, count_row_, shortcuts)),
      errors_(errors),
      shortcuts_(shortcuts) {}
Console::~Console() = default;

void Console::probe() { impl_->probe(); }

void Console::clear_screen(CallSite site) {
  OperationScope scope(impl_->errors(), site);
  impl_->clear_screen();
}

void Console::move_cursor(int row, int column, CallSite site) {
  OperationScope scope(impl_->errors(), site);
  impl_->move_cursor(row, column);
}

void Console::show_text(const StringValue& text, CallSite site) {
  OperationScope scope(impl_->errors(), site);
  impl_->show_text(text.bytes());
  text.end_intermediate();
}

void Console::end_line(CallSite site) {
  OperationScope scope(impl_->errors(), site);
  impl_->show_char(0x0D);
}

void Console::show_picture(const StringValue& picture, const PictureValue& value, CallSite site) {
  OperationScope scope(impl_->errors(), site);
  picture.end_intermediate();
  if (const auto* text = std::get_if<StringValue>(&value)) {
    text->end_intermediate();
    impl_->show_picture(picture.bytes(), PictureArgument{text->bytes()});
  } else {
    impl_->show_picture(picture.bytes(), PictureArgument{std::get<Double>(value)});
  }
}

void Console::show_picture(const StringValue& picture, Double value, CallSite site) {
  OperationScope scope(impl_->errors(), site);
  picture.end_intermediate();
  impl_->show_picture(picture.bytes(), value);
}

void Console::show_picture_at_in_general(int row, int column, const StringValue& picture, Double value,
                                         CallSite site) {
  OperationScope scope(impl_->errors(), site);
  picture.end_intermediate();
  impl_->move_cursor(row, column);
  impl_->show_picture(picture.bytes(), value);
  impl_->arm_count_row(row, column, picture);
}

StringValue Console::poll_key_in_general(CallSite site) {
  const Key key = impl_->poll_key();
  if (!key) {
    nothing_to_poll_ = impl_->nothing_to_poll();
    return {};
  }
  // Only making the key's value can fail (no room): a poll that finds
  // nothing records no call site (see Strings).
  OperationScope scope(impl_->errors(), site);
  // One or two bytes, copied as such (a key is never longer).
  return StringValue::make_filled(impl_->strings().area(), key.length, [&](char* out) {
    for (std::size_t i = 0; i < key.length; ++i) out[i] = static_cast<char>(key.bytes[i]);
  });
}

void Console::show_char(unsigned char byte) { impl_->show_char(byte); }
void Console::before_report() { impl_->before_report(); }
void Console::report_line_end() { impl_->report_line_end(); }
void Console::wait_for_key() { impl_->key_wait(); }
void Console::restore() { impl_->restore(); }
void Console::give_back() { impl_->suspend(); }
void Console::take_again() { impl_->resume(); }
void Console::flush() { impl_->flush(); }
void Console::input_waited() { impl_->input_waited(); }
int Console::width() const { return impl_->model().width(); }
int Console::rows() const { return impl_->model().rows(); }
int Console::cursor_row() const { return impl_->model().row(); }
int Console::cursor_column() const { return impl_->model().column(); }

}  // namespace runtime
