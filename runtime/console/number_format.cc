// Numbers in picture fields. A number (a single widened exactly to a
// double, or a double) is written out to 16 significant digits; rounding to the field then works on
// those decimal digits, half away from zero (2.5 shows as 3, -2.5 as -3).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/console/picture.h"

namespace runtime {
namespace {

// |value| = 0.d1 d2 d3 ... x 10^exponent; no digits for zero.
struct Decimal {
  std::string digits;
  int exponent = 0;
  bool negative = false;
};

Decimal decimal_of(double v, int significant = 16) {
  Decimal d;
  d.negative = v < 0;
  if (v == 0 || !std::isfinite(v)) return d;
  // A whole number below 10^15 has at most 15 digits, all of them exact:
  // its 16-digit expansion is just its digits (the counts shown on every
  // triangle take this way).
  if (significant == 16 && std::fabs(v) < 1e15 && v == std::trunc(v)) {
    char whole[24];
    const auto [end, ec] = std::to_chars(whole, whole + sizeof whole, static_cast<std::uint64_t>(std::fabs(v)));
    d.digits.assign(whole, end);
    d.exponent = static_cast<int>(d.digits.size());
    while (d.digits.back() == '0') d.digits.pop_back();
    return d;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, std::fabs(v));
  // "d.ddd...e+XX"
  const char* p = text;
  d.digits.push_back(*p++);
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') d.digits.push_back(*p++);
  d.exponent = std::atoi(p + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

char digit_at(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)] : '0';
}

// Adds one unit in the last place; returns true when the digits grew by one
// in front (999 -> 1000).
bool carry_into(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// The whole digits (no leading zeros, empty below 1) and exactly
// `decimals` fraction digits of the magnitude, rounded on the first digit cut.
struct Fixed {
  std::string whole;
  std::string fraction;
};

Fixed fixed_of(const Decimal& d, int decimals) {
  std::string all;
  // Digit at power p of ten is digits[exponent - 1 - p].
  for (int power = std::max(d.exponent, 0) - 1; power >= -decimals; --power) all.push_back(digit_at(d, d.exponent - 1 - power));
  if (digit_at(d, d.exponent + decimals) >= '5') carry_into(all);
  Fixed f;
  const std::size_t whole_len = all.size() - static_cast<std::size_t>(decimals);
  f.whole = all.substr(0, whole_len);
  f.fraction = all.substr(whole_len);
  const std::size_t first = f.whole.find_first_not_of('0');
  f.whole = first == std::string::npos ? std::string{} : f.whole.substr(first);
  return f;
}

std::string with_thousands(const std::string& whole) {
  std::string out;
  const std::size_t n = whole.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(whole[i]);
  }
  return out;
}

std::string exponent_text(int exponent, int min_digits) {
  std::string digits = std::to_string(std::abs(exponent));
  while (static_cast<int>(digits.size()) < min_digits) digits.insert(digits.begin(), '0');
  return std::string("E") + (exponent < 0 ? '-' : '+') + digits;
}

// The value to 7 significant digits, as a single holds it: "-1.234568E+15".
// Shown after "%" when a number is far too wide for its field.
std::string free_exponential(double value) {
  const Decimal d = decimal_of(value, 7);
  std::string out = d.negative ? "-" : "";
  if (d.digits.empty()) return out + "0E+00";
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) out.append(1, '.').append(d.digits, 1);
  return out + exponent_text(d.exponent - 1, 2);
}

struct Signs {
  std::string front;
  std::string behind;
};

Signs signs_for(bool negative, const NumericField& f) {
  Signs s;
  if (f.sign_in_front) {
    s.front.assign(1, negative ? '-' : '+');
  } else if (f.sign_behind == '+') {
    s.behind.assign(1, negative ? '-' : '+');
  } else if (f.sign_behind == '-') {
    s.behind.assign(1, negative ? '-' : ' ');
  } else if (negative) {
    s.front.assign(1, '-');
  }
  return s;
}

std::string fitted(const std::string& body, int width, bool asterisk_fill, double value, bool far_form) {
  const int length = static_cast<int>(body.size());
  if (length <= width) return std::string(static_cast<std::size_t>(width - length), asterisk_fill ? '*' : ' ') + body;
  // Texts are appended to, not put in front of: gcc 12 misreads a literal
  // put in front of a string at -O3 as an overlapping copy.
  std::string marked(1, '%');
  return marked.append(far_form && length - width > 4 ? free_exponential(value) : body);
}

std::string format_exponential(double value, const NumericField& f) {
  const Decimal exact = decimal_of(value);
  const Signs signs = signs_for(exact.negative, f);
  const bool explicit_sign = f.sign_in_front || f.sign_behind != 0;
  // Without a sign mark the first position is kept for the sign.
  const int whole_digits = std::max(0, f.digit_positions - (f.dollar ? 1 : 0) - (explicit_sign ? 0 : 1));
  const int significant = std::max(1, whole_digits + f.decimals);
  std::string digits(static_cast<std::size_t>(significant), '0');
  int exponent = 0;
  if (!exact.digits.empty()) {
    for (int i = 0; i < significant; ++i) digits[static_cast<std::size_t>(i)] = digit_at(exact, i);
    int scale = exact.exponent;
    if (digit_at(exact, significant) >= '5' && carry_into(digits)) {
      digits.pop_back();
      ++scale;
    }
    exponent = scale - whole_digits;
  }
  const std::size_t whole_len = static_cast<std::size_t>(std::min(whole_digits, significant));
  std::string body = signs.front;
  if (f.dollar) body += '$';
  body.append(digits, 0, whole_len);
  if (f.point) body.append(1, '.').append(digits, whole_len);
  body += exponent_text(exponent, f.exponent_marks - 2) + signs.behind;
  return fitted(body, f.positions() + f.exponent_marks, f.asterisk_fill, value, false);
}

}  // namespace

namespace {

// Whole numbers in a plain field, written straight from their exact
// digits; false for everything else, which takes the general way.
bool append_whole_number(std::string& out, double v, const NumericField& f) {
  if (!f.digits_only() || !(std::fabs(v) < 1e15) || v != std::trunc(v)) return false;
  char digits[24];
  const bool negative = v < 0;
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(std::fabs(v))).ptr;
  const int count = static_cast<int>(end - digits);
  const int needed = count + (negative ? 1 : 0);
  const int width = f.digit_positions;
  if (needed > width + 4) return false;  // the far form
  if (needed > width) {
    out.push_back('%');
  } else {
    out.append(static_cast<std::size_t>(width - needed), ' ');
  }
  if (negative) out.push_back('-');
  out.append(digits, end);
  return true;
}

}  // namespace

void append_number(std::string& out, double value, const NumericField& f) {
  if (!append_whole_number(out, value, f)) out += format_number(value, f);
}

std::string format_number(double value, const NumericField& f) {
  if (std::string whole; append_whole_number(whole, value, f)) return whole;
  if (f.exponent_marks != 0) return format_exponential(value, f);
  const Decimal exact = decimal_of(value);
  const Fixed fixed = fixed_of(exact, f.decimals);
  const Signs signs = signs_for(exact.negative, f);
  const std::string whole = f.thousands ? with_thousands(fixed.whole) : fixed.whole;
  const std::string fraction = f.point ? "." + fixed.fraction : "";
  const auto body_with = [&](const std::string& w) {
    return signs.front + (f.dollar ? "$" : "") + w + fraction + signs.behind;
  };
  const int width = f.positions();
  if (!whole.empty()) return fitted(body_with(whole), width, f.asterisk_fill, value, true);
  // Below 1: a single 0 before the point, unless only leaving it out makes
  // the number fit (".50" in a field of three).
  const std::string with_zero = body_with("0");
  const std::string without_zero = body_with("");
  if (f.point && static_cast<int>(with_zero.size()) > width && static_cast<int>(without_zero.size()) <= width) {
    return fitted(without_zero, width, f.asterisk_fill, value, true);
  }
  return fitted(with_zero, width, f.asterisk_fill, value, true);
}

}  // namespace runtime
