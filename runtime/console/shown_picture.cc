#include "runtime/console/shown_picture.h"

#include <algorithm>
#include <cmath>

#include "runtime/console/redirected_output.h"
#include "runtime/console/screen_model.h"

namespace runtime {

int ShownPicture::format(std::string_view picture, const PictureArgument& value) {
  // The program shows the same picture for every triangle: it is taken
  // apart once.
  if (!layout_ || picture != picture_) {
    layout_ = scan_picture(picture);
    picture_.assign(picture);
  }
  stepping_ = false;
  forget_constant();
  const int error = format_layout_into(shown_, *layout_, value);
  plain_for_output_ = std::none_of(shown_.begin(), shown_.end(), RedirectedOutput::is_special);
  plain_for_screen_ =
      std::none_of(shown_.begin(), shown_.end(), [](char c) { return ScreenModel::is_control(static_cast<std::uint8_t>(c)); });
  const std::size_t shown_size = shown_.size();
  shown_ += "\r\n";
  if (!shortcuts_ || error != 0 || layout_->kind != FieldKind::numeric || !layout_->numeric.digits_only()) return error;
  const auto* number = std::get_if<double>(&value);
  if (number == nullptr) return error;
  const double v = *number;
  if (!(v >= 0 && v < 1e15) || v != std::trunc(v)) return error;
  // Formatted right-aligned into its digit positions, or wider with "%".
  field_start_ = layout_->before.size();
  field_end_ = field_start_ + static_cast<std::size_t>(layout_->numeric.digit_positions);
  if (field_end_ + layout_->after.size() != shown_size) return error;
  first_digit_ = field_end_;
  while (first_digit_ > field_start_ && shown_[first_digit_ - 1] >= '0' && shown_[first_digit_ - 1] <= '9') --first_digit_;
  if (first_digit_ == field_end_) return error;
  next_value_ = v + 1;
  last_digit_ = &shown_[field_end_ - 1];
  stepping_ = true;
  return error;
}

// One more, carried through the digits; false when the number would no
// longer fit its field (it is then formatted anew).
bool ShownPicture::step() {
  for (std::size_t i = field_end_; i > first_digit_;) {
    --i;
    if (shown_[i] != '9') {
      ++shown_[i];
      next_value_ += 1;
      return true;
    }
    shown_[i] = '0';
  }
  if (first_digit_ == field_start_) {
    // Undo: the carry ran through a full field.
    for (std::size_t i = first_digit_; i < field_end_; ++i) shown_[i] = '9';
    return false;
  }
  shown_[--first_digit_] = '1';
  next_value_ += 1;
  return true;
}

}  // namespace runtime
