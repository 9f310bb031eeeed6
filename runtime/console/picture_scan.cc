// The scan of a picture: which bytes begin or form a field, which are shown
// as they stand. Only the first field takes the value; the scan stops at a
// second one.
#include <optional>

#include "runtime/console/picture.h"

namespace runtime {
namespace {

constexpr int kError_IllegalFunctionCall = 5;
constexpr int kError_TypeMismatch = 13;
// A numeric field this wide or wider is refused.
constexpr int kTooManyPositions = 25;

enum class FieldKind { numeric, first_char, whole_text, fixed_text };

struct Field {
  FieldKind kind = FieldKind::numeric;
  std::size_t length = 0;  // bytes of the picture it takes
  NumericField numeric;
  int text_width = 0;      // for fixed_text: the "\  \" width
};

class Scanner {
 public:
  explicit Scanner(std::string_view p) : p_(p) {}

  char at(std::size_t i) const { return i < p_.size() ? p_[i] : '\0'; }

  // A numeric field begins with "#", ".#", "$$" or "**" ("+" in front of any).
  bool begins_number(std::size_t i) const {
    const char c = at(i);
    return c == '#' || (c == '.' && at(i + 1) == '#') || (c == '$' && at(i + 1) == '$') ||
           (c == '*' && at(i + 1) == '*');
  }

  std::optional<Field> field_at(std::size_t i) const {
    const char c = at(i);
    if (c == '!') return Field{FieldKind::first_char, 1, {}, 1};
    if (c == '&') return Field{FieldKind::whole_text, 1, {}, 0};
    if (c == '\\') {
      std::size_t j = i + 1;
      while (at(j) == ' ') ++j;
      if (at(j) == '\\') return Field{FieldKind::fixed_text, j - i + 1, {}, static_cast<int>(j - i + 1)};
      return std::nullopt;
    }
    if (c == '+' && begins_number(i + 1)) return numeric_at(i + 1, true, i);
    if (begins_number(i)) return numeric_at(i, false, i);
    return std::nullopt;
  }

 private:
  Field numeric_at(std::size_t j, bool sign_in_front, std::size_t start) const {
    NumericField f;
    f.sign_in_front = sign_in_front;
    if (at(j) == '*' && at(j + 1) == '*' && at(j + 2) == '$') {
      f.asterisk_fill = f.dollar = true;
      f.digit_positions = 3;
      j += 3;
    } else if (at(j) == '*' && at(j + 1) == '*') {
      f.asterisk_fill = true;
      f.digit_positions = 2;
      j += 2;
    } else if (at(j) == '$' && at(j + 1) == '$') {
      f.dollar = true;
      f.digit_positions = 2;
      j += 2;
    }
    for (;; ++j) {
      if (at(j) == '#') {
        ++f.digit_positions;
      } else if (at(j) == ',' && f.digit_positions > 0) {
        f.thousands = true;
        ++f.digit_positions;
      } else {
        break;
      }
    }
    if (at(j) == '.') {
      f.point = true;
      for (++j; at(j) == '#'; ++j) ++f.decimals;
    }
    std::size_t carets = 0;
    while (at(j + carets) == '^') ++carets;
    if (carets >= 4) {
      f.exponent_marks = carets >= 5 ? 5 : 4;
      j += static_cast<std::size_t>(f.exponent_marks);
    }
    if (!sign_in_front && (at(j) == '+' || at(j) == '-')) f.sign_behind = at(j++);
    Field field;
    field.kind = FieldKind::numeric;
    field.length = j - start;
    field.numeric = f;
    return field;
  }

  std::string_view p_;
};

std::string text_into(const Field& field, std::string_view text) {
  switch (field.kind) {
    case FieldKind::first_char:
      return text.empty() ? std::string(" ") : std::string(text.substr(0, 1));
    case FieldKind::whole_text:
      return std::string(text);
    case FieldKind::fixed_text: {
      std::string out(text.substr(0, static_cast<std::size_t>(field.text_width)));
      out.resize(static_cast<std::size_t>(field.text_width), ' ');
      return out;
    }
    case FieldKind::numeric:
      break;
  }
  return {};
}

}  // namespace

PictureOutput format_picture(std::string_view picture, const PictureArgument& value) {
  PictureOutput out;
  if (picture.empty()) {
    out.error = kError_IllegalFunctionCall;
    return out;
  }
  const Scanner scan(picture);
  bool formatted = false;
  std::size_t i = 0;
  while (i < picture.size()) {
    // "_" shows the byte after it as it stands.
    if (picture[i] == '_' && i + 1 < picture.size()) {
      out.shown.push_back(picture[i + 1]);
      i += 2;
      continue;
    }
    const std::optional<Field> field = scan.field_at(i);
    if (!field) {
      out.shown.push_back(picture[i++]);
      continue;
    }
    if (formatted) break;
    const bool numeric_field = field->kind == FieldKind::numeric;
    if (numeric_field && field->numeric.positions() >= kTooManyPositions) {
      out.error = kError_IllegalFunctionCall;
      return out;
    }
    if (numeric_field != std::holds_alternative<float>(value)) {
      out.error = kError_TypeMismatch;
      return out;
    }
    out.shown += numeric_field ? format_number(std::get<float>(value), field->numeric)
                               : text_into(*field, std::get<std::string_view>(value));
    formatted = true;
    i += field->length;
  }
  if (!formatted) out.error = kError_IllegalFunctionCall;
  return out;
}

}  // namespace runtime
