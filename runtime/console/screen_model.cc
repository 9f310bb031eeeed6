/*
 * Turns shown bytes into changes of a cell array, a cursor and, per row, the span of columns
 * changed since the last drawing. Control bytes go to control, others to put one by one or to
 * put_block as a run, and these writes widen the row's span until mark_clean empties it. The
 * hardware cursor is a second position, which put and new_line leave behind until sync_hardware
 * copies the real one.
 */
#include "runtime/console/screen_model.h"

#include <algorithm>
#include <cstring>

namespace runtime {

ScreenModel::ScreenModel(int width, int rows, int start_row, int start_column)
    : width_(width),
      rows_(rows),
      row_(start_row),
      column_(start_column),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), ' '),
      dirty_(static_cast<std::size_t>(rows)) {
  if (row_ == status_row()) {
    row_ = region_bottom();
    scroll_owed_ = true;
  }
  sync_hardware();
}

std::string_view ScreenModel::row_text(int row) const {
  return {reinterpret_cast<const char*>(cells_.data() + index(row, 1)), static_cast<std::size_t>(width_)};
}

void ScreenModel::take_over() {
  if (taken_over_) return;
  taken_over_ = true;
  if (scroll_owed_) scroll_region();
  scroll_owed_ = false;
}

bool ScreenModel::is_control(std::uint8_t byte) {
  switch (byte) {
    case 0x07: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F:
      return true;
    default:
      return false;
  }
}

void ScreenModel::touch_rows(int first_row, int last_row) {
  for (int r = first_row; r <= last_row; ++r) touch(r, 1, width_);
}

void ScreenModel::mark_clean() {
  std::fill(dirty_.begin(), dirty_.end(), Span{});
  cleared_ = false;
  bells_ = 0;
}

void ScreenModel::scroll_region() {
  const int bottom = region_bottom();
  // Source and target rows overlap, hence memmove. The status row lies below `bottom` and keeps
  // its text.
  if (bottom > 1) {
    std::memmove(&cells_[index(1, 1)], &cells_[index(2, 1)],
                 static_cast<std::size_t>(bottom - 1) * static_cast<std::size_t>(width_));
  }
  std::fill_n(&cells_[index(bottom, 1)], width_, std::uint8_t{' '});
  touch_rows(1, bottom);
}

void ScreenModel::new_line() {
  column_ = 1;
  // A line end on the status row goes back into the region and scrolls it, so the cursor lands on
  // a blank bottom row.
  if (row_ == status_row()) {
    row_ = region_bottom();
    scroll_region();
  } else if (row_ == region_bottom()) {
    scroll_region();
  } else {
    ++row_;
  }
}

void ScreenModel::put(std::uint8_t byte) {
  // The wrap waits for the next byte: at width 80 the 80th byte leaves column_ at 81, and only the
  // 81st starts a new row, so filling the bottom row does not scroll by itself.
  if (column_ > width_) new_line();
  cells_[index(row_, column_)] = byte;
  touch(row_, column_, column_);
  ++column_;
}

void ScreenModel::put_block(std::string_view text) {
  const int n = static_cast<int>(text.size());
  std::memcpy(&cells_[index(row_, column_)], text.data(), text.size());
  touch(row_, column_, column_ + n - 1);
  column_ += n;
}

void ScreenModel::control(std::uint8_t byte) {
  const bool in_region = row_ <= region_bottom();
  switch (byte) {
    case 0x07:
      ++bells_;
      break;
    case 0x09:
      // At least one blank is written, since column 9 is itself a stop and must go on to 17. From
      // column 3, six blanks lead to 9.
      do put(' ');
      while ((column_ - 1) % 8 != 0);
      break;
    case 0x0A:
    case 0x0D:
      new_line();
      break;
    case 0x0B:
      row_ = 1;
      column_ = 1;
      break;
    case 0x0C:
      clear();
      break;
    case 0x1C:  // right
      if (column_ < width_) {
        ++column_;
      } else if (in_region && row_ < region_bottom()) {
        ++row_;
        column_ = 1;
      }
      break;
    case 0x1D:  // left
      if (column_ > 1) {
        // After a full row of 80 column_ is 81, and left then goes to 80, the last cell written.
        column_ = std::min(column_, width_ + 1) - 1;
      } else if (in_region && row_ > 1) {
        --row_;
        column_ = width_;
      }
      break;
    case 0x1E:  // up
      if (in_region && row_ > 1) --row_;
      break;
    case 0x1F:  // down
      if (in_region && row_ < region_bottom()) ++row_;
      break;
    default:
      break;
  }
  sync_hardware();
}

void ScreenModel::show_char(std::uint8_t byte) {
  if (is_control(byte)) {
    control(byte);
  } else {
    put(byte);
  }
}

void ScreenModel::show_text(std::string_view text, bool shortcuts) {
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFF));
  if (n == 0) return;
  // At width 80 and column 71, 10 bytes still fit and 11 start a new row. A text longer than a row
  // is not moved from column 1, where a line end would gain nothing; put wraps it.
  const int free = width_ - column_ + 1;
  if (n > free && column_ != 1) new_line();
  show_chars(text, shortcuts && std::none_of(text.begin(), text.end(), [](char c) {
                     return is_control(static_cast<std::uint8_t>(c));
                   }));
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), std::uint8_t{' '});
  // The terminal is blanked as a whole; no row needs drawing for it.
  std::fill(dirty_.begin(), dirty_.end(), Span{});
  cleared_ = true;
  row_ = 1;
  column_ = 1;
  sync_hardware();
}

}  // namespace runtime
