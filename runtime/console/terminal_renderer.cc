#include "runtime/console/terminal_renderer.h"

#include <algorithm>

#include "runtime/console/glyphs.h"

namespace runtime {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Attribute 0x07 is the terminal's own default rendition.
constexpr std::string_view kDefaultRendition = "\x1b[m";
constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";
constexpr std::string_view kClearToEnd = "\x1b[J";
constexpr std::string_view kClearRowToEnd = "\x1b[K";

}  // namespace

void TerminalRenderer::append_position(int row, int column) {
  frame_ += "\x1b[";
  frame_ += std::to_string(row);
  frame_ += ';';
  frame_ += std::to_string(column);
  frame_ += 'H';
}

void TerminalRenderer::cursor_to(int row, int column) {
  // The terminal has no pending-wrap column to stand in; the last column
  // serves. Rows below the terminal's last line are not drawn.
  const int r = std::clamp(row, 1, std::max(1, size_.lines));
  const int c = std::clamp(column, 1, std::max(1, size_.columns));
  // Positions here are at least 1, so a remembered 0 never matches; callers store 0 to force the
  // move out.
  if (r == cursor_row_ && c == cursor_column_) return;
  cursor_row_ = r;
  cursor_column_ = c;
  if (calls_)
    host_.display_cursor(r, c);
  else
    append_position(r, c);
}

void TerminalRenderer::write_frame() {
  if (frame_.empty()) return;
  host_.display_write(frame_);
  frame_.clear();
}

void TerminalRenderer::draw_by_calls(ScreenModel& model) {
  if (!hidden_) {
    host_.display_cursor_shown(false);
    hidden_ = true;
  }
  if (model.cleared()) host_.display_clear();
  const int last_row = std::min(model.rows(), size_.lines);
  std::u32string glyphs;
  for (int row = 1; row <= last_row; ++row) {
    const ScreenModel::Span& span = model.dirty(row);
    const int last = std::min(span.last, size_.columns);
    // A clean row, first 0 and last -1, is passed over here, as is a change wholly beyond the
    // terminal's right edge. With 80 columns a span of 70 to 100 is drawn as 70 to 80.
    if (span.first > last) continue;
    glyphs.clear();
    for (int column = span.first; column <= last; ++column) glyphs += glyph_code_point(model.cell(row, column));
    host_.display_cells(row, span.first, glyphs);
  }
  if (model.bells() > 0) host_.display_bell();
  // The model's column can be one past its width after a full row, so it is held to the last
  // column.
  cursor_to(model.hardware_row(), std::min(model.hardware_column(), model.width()));
  model.mark_clean();
}

void TerminalRenderer::draw(ScreenModel& model) {
  if (calls_) {
    draw_by_calls(model);
    return;
  }
  if (!hidden_) {
    frame_ += kHideCursor;
    frame_ += kDefaultRendition;
    hidden_ = true;
  }
  bool moved = false;
  if (model.cleared()) {
    frame_ += kClearAll;
    moved = true;
  }
  const int last_row = std::min(model.rows(), size_.lines);
  for (int row = 1; row <= last_row; ++row) {
    const ScreenModel::Span& span = model.dirty(row);
    const int last = std::min(span.last, size_.columns);
    if (span.first > last) continue;
    append_position(row, span.first);
    for (int column = span.first; column <= last; ++column) frame_ += glyph_bytes(model.cell(row, column), utf8_);
    moved = true;
  }
  if (model.bells() > 0) frame_ += '\a';
  // Blanking and drawing leave the cursor elsewhere, so the remembered position no longer holds
  // and the next line must send it anew.
  if (moved) cursor_row_ = cursor_column_ = 0;
  cursor_to(model.hardware_row(), std::min(model.hardware_column(), model.width()));
  model.mark_clean();
  write_frame();
}

void TerminalRenderer::give_back(const ScreenModel& model, bool at_cursor, bool clear_below) {
  if (at_cursor) {
    cursor_row_ = cursor_column_ = 0;
    cursor_to(model.row(), std::min(model.column(), model.width()));
  }
  if (clear_below) this->clear_below(model, at_cursor);
  if (calls_) {
    host_.display_cursor_shown(true);
    hidden_ = false;
    return;
  }
  frame_ += kShowCursor;
  hidden_ = false;
  write_frame();
}

void TerminalRenderer::clear_below(const ScreenModel& model, bool at_cursor) {
  if (!at_cursor) {
    // Behind an error report the terminal's cursor stands where the report
    // left it, at the start of the row below the key prompt. (Drawn by
    // calls, that place is not known: the rows stay as they are.)
    if (!calls_) frame_ += kClearToEnd;
    return;
  }
  // The rows of the scroll region from the cursor on (the status row only
  // when the cursor stands on it), each where it holds more than blanks.
  // In the pending-wrap column the cursor's row is full and stays so.
  const int last_row = std::min(model.row() == model.status_row() ? model.row() : model.region_bottom(), size_.lines);
  const int last_column = std::min(model.width(), size_.columns);
  for (int row = model.row(), column = model.column(); row <= last_row; ++row, column = 1) {
    int first_shown = column;
    while (first_shown <= last_column && model.cell(row, first_shown) == ' ') ++first_shown;
    if (first_shown > last_column) continue;
    if (calls_) {
      host_.display_cells(row, column, std::u32string(static_cast<std::size_t>(last_column - column + 1), U' '));
    } else {
      cursor_to(row, column);
      frame_ += kClearRowToEnd;
    }
  }
  if (!calls_) cursor_to(model.row(), std::min(model.column(), model.width()));
}

void TerminalRenderer::take_again(ScreenModel& model, bool redraw) {
  cursor_row_ = cursor_column_ = 0;  // the shell has moved it
  // A redraw needs no hiding here: give_back cleared hidden_, so draw hides the cursor itself
  // before it blanks the terminal and sends the rows.
  if (redraw) {
    model.mark_all_changed();
    draw(model);
    return;
  }
  hidden_ = true;
  if (calls_) {
    host_.display_cursor_shown(false);
    return;
  }
  frame_ += kHideCursor;
  write_frame();
}

}  // namespace runtime
