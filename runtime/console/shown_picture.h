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
  ShownPicture(const ShownPicture&) = delete;  // last_digit_ points into shown_
  ShownPicture& operator=(const ShownPicture&) = delete;

  // Formats `value` into `picture`; the bytes to show are then in bytes().
  // Returns the error to raise once they are shown, 0 for none.
  int format(std::string_view picture, const PictureArgument& value);
  // The same for a number.
  int format(std::string_view picture, double value) {
    if (stepped(picture, value)) return 0;
    return format(picture, PictureArgument{value});
  }
  // Shortcut of formatting the count row anew: the same number again, or
  // one more, stepped in the digits already there. False, with nothing
  // done, where it does not apply.
  bool stepped(std::string_view picture, double value) {
    if (!stepping_ || picture.size() != picture_.size() || !equal_short(picture.data(), picture_.data(), picture.size()))
      return false;
    return stepped_to(value);
  }
  // A picture the caller names by the bytes of a constant
  // (StringValue::is_literal) noted when it was shown last is known again
  // by those very bytes, without comparing them, until the next format.
  void note_constant(std::string_view bytes) {
    if (bytes.data() == constant_ && bytes.size() == constant_size_) return;  // noted already
    if (!stepping_ || bytes != picture_) return;
    constant_ = bytes.data();
    constant_size_ = bytes.size();
  }
  void forget_constant() {
    constant_ = nullptr;
    constant_size_ = kNoSize;
  }
  bool is_noted(const char* constant, std::size_t size) const { return constant == constant_ && size == constant_size_; }
  // stepped() for the picture shown last, known to be so (is_noted).
  [[gnu::always_inline]] bool stepped_to(double value) {
    if (value == next_value_) {
      // The last digit alone, nearly always; else carried (step).
      if (*last_digit_ != '9') {
        ++*last_digit_;
        next_value_ += 1;
      } else if (!step()) {
        return false;
      }
    } else if (value != next_value_ - 1) {
      return false;
    }
    taken(Shortcut::count_row);
    return true;
  }
  bool stepping() const { return stepping_; }

  std::string_view bytes() const { return {shown_.data(), shown_.size() - 2}; }
  // The bytes and a line end, CR LF, behind them.
  std::string_view line() const { return shown_; }
  // No byte that the redirected output treats other than as one column.
  bool plain_for_output() const { return plain_for_output_; }
  // No control byte of the screen.
  bool plain_for_screen() const { return plain_for_screen_; }

 private:
  bool step();

  static constexpr std::size_t kNoSize = ~std::size_t{0};  // the size of no picture
  const bool shortcuts_;
  std::string picture_;
  std::optional<PictureLayout> layout_;
  std::string shown_ = "\r\n";  // bytes(), then CR LF; its room kept from call to call
  // picture_'s bytes as a constant, once noted; no picture matches kNoSize.
  const char* constant_ = nullptr;
  std::size_t constant_size_ = kNoSize;
  bool plain_for_output_ = false;
  bool plain_for_screen_ = false;
  // A whole number of at least 0 right-aligned in a field of digits only:
  // its digits are shown_[first_digit_, field_end_), at least one, blanks
  // before them from field_start_ on; the number one more than it is
  // next_value_, and its last digit stands at last_digit_.
  bool stepping_ = false;
  double next_value_ = 0;
  char* last_digit_ = nullptr;
  std::size_t field_start_ = 0;
  std::size_t first_digit_ = 0;
  std::size_t field_end_ = 0;
};

}  // namespace runtime
