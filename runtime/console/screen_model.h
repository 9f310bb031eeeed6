// The text screen as the program sees it: cells, cursor, scroll region and
// status row, with every rule by which shown bytes land on it. Pure memory:
// the terminal is drawn from it elsewhere (terminal_renderer.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/shortcuts.h"
#include "runtime/strings/short_bytes.h"

namespace runtime {

class ScreenModel {
 public:
  // Rows are 1 to `rows`; the scroll region is rows 1 to rows - 1, the
  // status row is `rows`. The cursor starts at (start_row, start_column); on
  // the status row it starts one row higher and the region scrolls once at
  // the first operation.
  ScreenModel(int width, int rows, int start_row = 1, int start_column = 1);

  int width() const { return width_; }
  int rows() const { return rows_; }
  int status_row() const { return rows_; }
  int region_bottom() const { return rows_ - 1; }

  int row() const { return row_; }
  int column() const { return column_; }
  // Where the terminal's cursor belongs: it follows the cursor only after a
  // control byte, move_cursor and clear_screen, not after every character.
  int hardware_row() const { return hw_row_; }
  int hardware_column() const { return hw_column_; }

  std::uint8_t cell(int row, int column) const { return cells_[index(row, column)]; }
  // The bytes of one row, columns 1 to width.
  std::string_view row_text(int row) const;

  // The first operation that touches the display: performs the one-row
  // scroll owed by a cursor that started on the status row.
  void take_over();
  bool taken_over() const { return taken_over_; }

  void show_char(std::uint8_t byte);
  // The fit rule, then the bytes one by one. With `shortcuts`, a text that
  // fits and has no control bytes goes in as one block.
  void show_text(std::string_view text, bool shortcuts = true);
  // Bytes as show_char shows them one by one (no fit rule).
  void show_chars(std::string_view text, bool no_control) {
    // Shortcut: a run known to hold no control byte that fits in the rest
    // of the row goes in as one block, to the same screen and cursor.
    const auto n = static_cast<int>(text.size());
    if (no_control && n > 0 && n <= width_ - column_ + 1) {
      taken(Shortcut::screen_block);
      put_block(text);
      return;
    }
    for (char c : text) show_char(static_cast<std::uint8_t>(c));
  }
  void end_line() { show_char(0x0D); }
  void clear();
  // Rows 1 to `rows` (the status row included) and columns 1 to `width`,
  // from arguments that must each lie in 0 to 255.
  bool allows(int row, int column) const {
    const auto byte_range = [](int v) { return v >= 0 && v <= 255; };
    if (!byte_range(row) || !byte_range(column)) return false;
    return row >= 1 && row <= rows_ && column >= 1 && column <= width_;
  }
  // False (and nothing changed) when the position is not allowed.
  bool move_cursor(int row, int column) {
    if (!allows(row, column)) return false;
    row_ = row;
    column_ = column;
    sync_hardware();
    return true;
  }
  // Shortcut of move_cursor (row, column), show_chars (text) and end_line
  // for what line_fits_at allows, 32 to 48 bytes without control bytes: the
  // bytes in one short copy, the cursor to the start of the next row. The
  // place is worked out once for all the lines shown there (line_place);
  // it holds while the model is not made anew.
  bool line_fits_at(int row, int column, std::size_t length) const {
    return allows(row, column) && row < region_bottom() && length >= 32 && length <= 48 &&
           length <= static_cast<std::size_t>(width_ - column + 1);
  }
  struct Span;
  struct LinePlace {
    std::uint8_t* cells = nullptr;  // the line's first cell
    Span* changes = nullptr;        // the row's record of change
    int row = 0;
    int first = 0;  // the columns the line covers
    int last = 0;
  };
  LinePlace line_place(int row, int column, std::size_t length) {
    return {&cells_[index(row, column)], &dirty_[static_cast<std::size_t>(row - 1)], row, column,
            column + static_cast<int>(length) - 1};
  }
  void show_line_at(const LinePlace& place, std::string_view text) {
    copy_32_to_48(reinterpret_cast<char*>(place.cells), text.data(), text.size());
    touch(*place.changes, place.first, place.last);
    row_ = place.row + 1;
    column_ = 1;
    sync_hardware();
  }
  static bool is_control(std::uint8_t byte);

  // An error report is written where the terminal's cursor stands, and each
  // of its line ends moves the cursor as a line end does.
  void start_report() {
    row_ = hw_row_;
    column_ = hw_column_;
  }
  void report_line_end() {
    new_line();
    sync_hardware();
  }

  // --- what changed since the terminal was last brought up to date -------
  struct Span {
    int first = 0;  // columns, 1-based; first > last when the row is clean
    int last = -1;
  };
  const Span& dirty(int row) const { return dirty_[static_cast<std::size_t>(row - 1)]; }
  // clear() happened: the whole terminal is to be blanked before the rows.
  bool cleared() const { return cleared_; }
  int bells() const { return bells_; }
  void mark_clean();
  // The terminal showed something else meanwhile (the program was stopped):
  // it is to be blanked and every row drawn again.
  void mark_all_changed() {
    cleared_ = true;
    touch_rows(1, rows_);
  }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(column - 1);
  }
  void put(std::uint8_t byte);
  // Bytes without control bytes that fit in the rest of the row.
  void put_block(std::string_view text);
  void new_line();
  void scroll_region();
  void control(std::uint8_t byte);
  void touch(int row, int first, int last) { touch(dirty_[static_cast<std::size_t>(row - 1)], first, last); }
  static void touch(Span& s, int first, int last) {
    if (s.first > s.last) {
      s.first = first;
      s.last = last;
    } else {
      s.first = std::min(s.first, first);
      s.last = std::max(s.last, last);
    }
  }
  void touch_rows(int first_row, int last_row);
  void sync_hardware() {
    hw_row_ = row_;
    hw_column_ = column_;
  }

  int width_;
  int rows_;
  int row_;
  int column_;
  int hw_row_;
  int hw_column_;
  bool scroll_owed_ = false;
  bool taken_over_ = false;
  std::vector<std::uint8_t> cells_;
  std::vector<Span> dirty_;
  bool cleared_ = false;
  int bells_ = 0;
};

}  // namespace runtime
