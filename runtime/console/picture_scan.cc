// The scan of a picture: which bytes begin or form a field, which are shown
// as they stand. Only the first field takes the value; the scan stops at a
// second one.
#include <optional>

#include "runtime/console/picture.h"
#include "runtime/errors/error_numbers.h"

namespace runtime {
namespace {

// A numeric field this wide or wider is refused.
constexpr int kTooManyPositions = 25;

struct Field {
  FieldKind kind = FieldKind::numeric;
  std::size_t length = 0;  // bytes of the picture it takes
  NumericField numeric;
  int text_width = 0;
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

  // Literal bytes from `i` up to the next field or the end; "_" shows the
  // byte after it as it stands. Returns where it stopped.
  std::size_t literal_run(std::size_t i, std::string& out) const {
    while (i < p_.size()) {
      if (p_[i] == '_' && i + 1 < p_.size()) {
        out.push_back(p_[i + 1]);
        i += 2;
        continue;
      }
      if (field_at(i)) break;
      out.push_back(p_[i++]);
    }
    return i;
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

std::string text_into(const PictureLayout& layout, std::string_view text) {
  switch (layout.kind) {
    case FieldKind::first_char:
      return text.empty() ? std::string(" ") : std::string(text.substr(0, 1));
    case FieldKind::whole_text:
      return std::string(text);
    case FieldKind::fixed_text: {
      std::string out(text.substr(0, static_cast<std::size_t>(layout.text_width)));
      out.resize(static_cast<std::size_t>(layout.text_width), ' ');
      return out;
    }
    case FieldKind::numeric:
      break;
  }
  return {};
}

}  // namespace

PictureLayout scan_picture(std::string_view picture) {
  PictureLayout layout;
  const Scanner scan(picture);
  std::size_t i = scan.literal_run(0, layout.before);
  const std::optional<Field> field = scan.field_at(i);
  if (!field) return layout;
  layout.has_field = true;
  layout.kind = field->kind;
  layout.numeric = field->numeric;
  layout.text_width = field->text_width;
  scan.literal_run(i + field->length, layout.after);
  return layout;
}

int format_layout_into(std::string& shown, const PictureLayout& layout, const PictureArgument& value) {
  shown.assign(layout.before);
  // No field at all (an empty picture included): error 5 once the text
  // has been shown.
  if (!layout.has_field) return kIllegalFunctionCall;
  const bool numeric_field = layout.kind == FieldKind::numeric;
  if (numeric_field && layout.numeric.positions() >= kTooManyPositions) return kIllegalFunctionCall;
  if (numeric_field != std::holds_alternative<double>(value)) return kTypeMismatch;
  if (numeric_field)
    append_number(shown, std::get<double>(value), layout.numeric);
  else
    shown += text_into(layout, std::get<std::string_view>(value));
  shown += layout.after;
  return 0;
}

PictureOutput format_layout(const PictureLayout& layout, const PictureArgument& value) {
  PictureOutput out;
  out.error = format_layout_into(out.shown, layout, value);
  return out;
}

PictureOutput format_picture(std::string_view picture, const PictureArgument& value) {
  return format_layout(scan_picture(picture), value);
}

}  // namespace runtime
