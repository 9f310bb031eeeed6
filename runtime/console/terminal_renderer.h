// Carries the screen model onto a terminal: the rows that changed since the
// last time, as xterm-compatible sequences and PC glyphs, in one write; or,
// on a display drawn by calls (the Windows console), as the same changes
// made by those calls.
//
// The model's rows 1 to `rows` are the terminal's top lines. No mode is set
// and no alternate screen is used, so what the program showed stays when it
// ends. The terminal's own cursor is hidden while the program runs.
#pragma once

#include <string>

#include "host/host.h"
#include "runtime/console/screen_model.h"

namespace runtime {

class TerminalRenderer {
 public:
  TerminalRenderer(host::Host& host, bool utf8, host::TerminalSize size)
      : host_(host), utf8_(utf8), size_(size), calls_(host.display_takes_calls()) {}

  // Draws what changed and leaves the terminal's cursor where the model's
  // hardware cursor is. The first draw hides the cursor.
  void draw(ScreenModel& model);
  // The end: the cursor shown again. `at_cursor`: put at the model's cursor
  // first (not after an error report, which has moved the terminal's
  // cursor itself). `clear_below`: the terminal cleared from the cursor to
  // its end, so that the shell's prompt stands on a clean row: what is
  // there is stale (the wrapped end of a long object name that the count
  // row did not cover).
  void give_back(const ScreenModel& model, bool at_cursor, bool clear_below = false);
  // After a give_back for a suspension: the terminal is the program's again.
  // `redraw`: the whole screen drawn from the model; else only the cursor
  // hidden (an error report stands on the terminal).
  void take_again(ScreenModel& model, bool redraw);


 private:
  void append_position(int row, int column);
  // Puts the terminal's cursor there unless it stands there already.
  void cursor_to(int row, int column);
  void write_frame();
  void draw_by_calls(ScreenModel& model);
  void clear_below(const ScreenModel& model, bool at_cursor);

  host::Host& host_;
  bool utf8_;
  host::TerminalSize size_;
  bool calls_;
  bool hidden_ = false;
  int cursor_row_ = 0;  // where the terminal's cursor was last put
  int cursor_column_ = 0;
  std::string frame_;
};

}  // namespace runtime
