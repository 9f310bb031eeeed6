// The last picture shown and its bytes. The program shows one picture with
// a count that grows by one per triangle: such a count is shown by stepping
// the digits already there, without formatting the number again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/picture.h"
#include "runtime/shortcuts.h"
#include "runtime/strings/short_bytes.h"

namespace runtime {

class ShownPicture {
 public:
  explicit ShownPicture(bool shortcuts = true) : shortcuts_(shortcuts) {}

  // Formats `value` into `picture`; the bytes to show are then in bytes().
  // Returns the error to raise once they are shown, 0 for none.
  int format(std::string_view picture, const PictureArgument& value);
  // The same for a number.
  int format(std::string_view picture, float value) {
    if (stepped(picture, value)) return 0;
    return format(picture, PictureArgument{value});
  }
  // Shortcut of formatting the count row anew: the same number again, or
  // one more, stepped in the digits already there. False, with nothing
  // done, where it does not apply.
  bool stepped(std::string_view picture, float value) {
    if (!stepping_ || picture.size() != picture_.size() || !equal_short(picture.data(), picture_.data(), picture.size()))
      return false;
    if (static_cast<double>(value) == last_value_) {
      taken(Shortcut::count_row);
      return true;
    }
    if (static_cast<double>(value) != last_value_ + 1) return false;
    // The last digit alone, nearly always; else carried (step).
    if (field_end_ > first_digit_ && shown_[field_end_ - 1] != '9') {
      ++shown_[field_end_ - 1];
      last_value_ += 1;
    } else if (!step()) {
      return false;
    }
    taken(Shortcut::count_row);
    return true;
  }

  std::string_view bytes() const { return shown_; }
  // No byte that the redirected output treats other than as one column.
  bool plain_for_output() const { return plain_for_output_; }
  // No control byte of the screen.
  bool plain_for_screen() const { return plain_for_screen_; }

 private:
  bool step();

  const bool shortcuts_;
  std::string picture_;
  std::optional<PictureLayout> layout_;
  std::string shown_;  // its room kept from call to call
  bool plain_for_output_ = false;
  bool plain_for_screen_ = false;
  // A whole number of at least 0 right-aligned in a field of digits only:
  // its digits are shown_[first_digit_, field_end_), blanks before them
  // from field_start_ on.
  bool stepping_ = false;
  double last_value_ = 0;
  std::size_t field_start_ = 0;
  std::size_t first_digit_ = 0;
  std::size_t field_end_ = 0;
};

}  // namespace runtime
