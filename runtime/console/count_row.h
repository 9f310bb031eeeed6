// Shortcut of show_picture_at for the count row, inline in the caller's
// loop: the same constant picture at the same place as last time, with a
// count one more (or the same). Where it applies nothing can fail, so the
// call records no call site, ends no intermediate value and leaves the
// loop only to write a full buffer.
//
// The console arms it after a count row shown the other way (Console::Impl
// ::arm_count_row) for what it saw hold then and holds from then on: where
// the shown bytes go (redirected output or the screen model of a
// terminal), that the screen is taken over, that the picture steps and
// needs no slow byte. What could change the rest disarms it: a format (of
// another picture or value), the cursor moved by anything else, an error
// report. Asked each time: the place, the picture (the very bytes of the
// constant noted), and on a terminal whether the clock is due or drawing
// might be.
#pragma once

#include <cstddef>

#include "runtime/console/clock_count.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/screen_model.h"
#include "runtime/console/shown_picture.h"
#include "runtime/shortcuts.h"
#include "runtime/strings/string_value.h"

namespace runtime {

class CountRow {
 public:
  enum class Destination { redirected, terminal };

  // The picture shown last lives here, beside what the shortcut asks of
  // it; the model and the output are the console's, attached once made.
  CountRow(bool shortcuts, ClockCount& clock) : picture_(shortcuts), clock_(clock) {}
  CountRow(const CountRow&) = delete;
  CountRow& operator=(const CountRow&) = delete;
  void attach(ScreenModel& model, RedirectedOutput& output) {
    model_ = &model;
    output_ = &output;
  }
  ShownPicture& picture() { return picture_; }

  // After the picture, a constant, was shown at (row, column).
  void arm(Destination destination, int row, int column, const StringValue& picture) {
    destination_ = destination;
    row_ = row;
    column_ = column;
    picture_.note_constant(picture.bytes());
    if (destination == Destination::terminal) place_ = model_->line_place(row, column, picture_.bytes().size());
  }
  void disarm() { picture_.forget_constant(); }

  // True, the row shown, where the shortcut applies; false with nothing
  // done otherwise.
  [[gnu::always_inline]] bool show_if_armed(int row, int column, const StringValue& picture, double value) {
    const std::string_view bytes = picture.bytes();
    if (row != row_ || column != column_ || !picture_.is_noted(bytes.data(), bytes.size())) return false;
    if (destination_ == Destination::terminal) return shown_on_terminal(value);
    // The line written with its end. The model's cursor (moved quietly)
    // stands at (row, column) still: with output redirected only
    // move_cursor and clear_screen move it, and they disarm.
    if (!picture_.stepped_to(value)) return false;
    taken(Shortcut::count_row_inline);
    output_->show_short_line(picture_.line());
    return true;
  }

 private:
  // On a terminal the move and the line each want the clock once, and
  // each would bring the terminal up to date if that were due at the
  // reading they get: both wants are counted off here where neither reads
  // the clock, and nothing is due at the last reading. Out of the caller's
  // loop, which it would make larger than it pays for.
  [[gnu::noinline]] bool shown_on_terminal(double value) {
    if (clock_.calls_to_reading <= 2 || clock_.drawing_due() || !picture_.stepped_to(value)) return false;
    taken(Shortcut::count_row_inline);
    clock_.calls_to_reading -= 2;
    model_->show_line_at(place_, picture_.bytes());
    return true;
  }

  ShownPicture picture_;
  ScreenModel* model_ = nullptr;
  RedirectedOutput* output_ = nullptr;
  ClockCount& clock_;
  Destination destination_ = Destination::redirected;
  int row_ = 0;
  int column_ = 0;
  ScreenModel::LinePlace place_;  // on a terminal
};

}  // namespace runtime
