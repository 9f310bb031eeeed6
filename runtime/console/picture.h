// Pictures: a text with one field into which a value is formatted, as in
// "########### triangles processed.". The scan tells field bytes from
// literal bytes; the formatting is pure and has no idea of the screen.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace runtime {

// A numeric field, as its bytes in the picture describe it.
struct NumericField {
  int digit_positions = 0;  // before the point, "**" "$$" and "," included
  bool point = false;
  int decimals = 0;
  bool thousands = false;   // "," inside the field
  bool sign_in_front = false;  // "+" before the field
  char sign_behind = 0;        // '+' or '-' directly after the field, or 0
  bool dollar = false;         // "$$" or "**$": a dollar sign before the digits
  bool asterisk_fill = false;  // "**": the room before the number is filled with "*"
  int exponent_marks = 0;      // 4 or 5 "^": exponential form, or 0
  // Digit positions and nothing else: the kind the count row has.
  bool digits_only() const {
    return !point && !thousands && !sign_in_front && sign_behind == 0 && !dollar && !asterisk_fill &&
           exponent_marks == 0;
  }
  // The field's width on the screen, and the count its size is checked by.
  int positions() const {
    return digit_positions + (point ? 1 : 0) + decimals + (sign_in_front ? 1 : 0) + (sign_behind != 0 ? 1 : 0);
  }
};

// What a picture formats: a number or a text.
using PictureArgument = std::variant<double, std::string_view>;

struct PictureOutput {
  std::string shown;  // the bytes to show, in order
  int error = 0;      // raised after `shown` has been shown; 0 for none
};

enum class FieldKind { numeric, first_char, whole_text, fixed_text };

// A picture taken apart: the literal bytes before its first field, the
// field, and the literal bytes after it up to a second field or the end.
struct PictureLayout {
  std::string before;
  bool has_field = false;
  FieldKind kind = FieldKind::numeric;
  NumericField numeric;
  int text_width = 0;  // for fixed_text: the "\  \" width
  std::string after;
};

PictureLayout scan_picture(std::string_view picture);

// The layout with `value` in its field.
PictureOutput format_layout(const PictureLayout& layout, const PictureArgument& value);
// The same into `shown`, whose room is kept from call to call (the count
// row is formatted once per triangle); returns the error, 0 for none.
int format_layout_into(std::string& shown, const PictureLayout& layout, const PictureArgument& value);

// The whole picture with `value` in its first field; stops before a second
// field. Errors: 5 for an empty picture, a picture without a field, a
// numeric field of 25 positions or more; 13 for a value of the wrong kind.
PictureOutput format_picture(std::string_view picture, const PictureArgument& value);

// The characters of `value` in a numeric field, "%" and all when it does
// not fit.
std::string format_number(double value, const NumericField& field);
// The same appended to `out`.
void append_number(std::string& out, double value, const NumericField& field);

// A field of `digits` digit positions and nothing else: the kind the
// program itself uses.
inline std::string format_number(double value, int digits) {
  NumericField f;
  f.digit_positions = digits;
  return format_number(value, f);
}

}  // namespace runtime
