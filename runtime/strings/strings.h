// The string operations. Every result is a new value; operands are never
// changed. Results that are empty are the shared empty value.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors/call_site.h"
#include "runtime/errors/errors.h"
#include "runtime/strings/short_bytes.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/string_area.h"
#include "runtime/strings/string_value.h"

namespace runtime {

class Strings {
 public:
  Strings(Errors& errors, StringArea& area) : errors_(errors), area_(area) {}

  // The command line's words joined by single blanks: leading blanks
  // skipped, cut at the first CR or NUL, a to z raised, trailing blanks kept.
  StringValue command_tail(const std::vector<std::string>& arguments, CallSite site = CallSite::here());

  StringValue join_text(const StringValue& a, const StringValue& b, CallSite site = CallSite::here());
  StringValue char_from_code(Integer code, CallSite site = CallSite::here());
  StringValue upper_case(const StringValue& s, CallSite site = CallSite::here());
  StringValue trim_leading_blanks(const StringValue& s, CallSite site = CallSite::here());

  // The operations the scan calls for every field are kept here, inline.
  // Those that cannot fail take no call site: only the site of an
  // operation that fails is ever reported, and every such operation
  // records its own.
  Order compare_text(const StringValue& a, const StringValue& b) {
    a.settle();
    b.settle();
    // string_view compares bytes as unsigned char, the shorter prefix first.
    const int c = a.bytes().compare(b.bytes());
    return c < 0 ? Order::less : (c > 0 ? Order::greater : Order::equal);
  }

  Integer text_length(const StringValue& s) {
    s.settle();
    return static_cast<Integer>(s.length());
  }

  Integer find_text(const StringValue& s, const StringValue& t) {
    s.settle();
    t.settle();
    if (s.empty()) return 0;
    if (t.empty()) return 1;
    return static_cast<Integer>(position_of(s.bytes(), t.bytes()));
  }

  StringValue left_part(const StringValue& s, Integer n, CallSite site = CallSite::here()) {
    OperationScope scope(errors_, site);
    if (n < 0) errors_.raise_error(kIllegalFunctionCall);
    s.settle();
    return make_part(s, s.bytes().substr(0, static_cast<std::size_t>(n)));
  }

  StringValue part_from(const StringValue& s, Integer start, Integer count, CallSite site = CallSite::here()) {
    OperationScope scope(errors_, site);
    if (count < 0 || start < 1) errors_.raise_error(kIllegalFunctionCall);
    s.settle();
    if (static_cast<std::size_t>(start) > s.length()) return {};
    return make_part(s, s.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
  }

  // A new intermediate value of `bytes` (at most 32767 of them).
  StringValue make(std::string_view bytes) { return StringValue::make(area_, bytes); }

  StringArea& area() { return area_; }

 private:
  // A new value of `part`, bytes of s.
  StringValue make_part(const StringValue& s, std::string_view part) {
    return s.padded() ? StringValue::make_from_padded(area_, part) : make(part);
  }

  // The 1-based position of the first t in s, 0 for none; both non-empty.
  static std::size_t position_of(std::string_view s, std::string_view t) {
    if (t.size() > s.size()) return 0;
    const std::size_t starts = s.size() - t.size() + 1;  // the places t can start
    for (std::size_t from = 0;;) {
      const std::size_t p = find_byte(s, from, starts, t.front());
      if (p == std::string_view::npos) return 0;
      if (equal_short(s.data() + p + 1, t.data() + 1, t.size() - 1)) return p + 1;
      from = p + 1;
    }
  }

  // The first `b` in s[from, limit), or npos. Fields are short: eight bytes
  // at a time, a byte is b when the same byte of w = word ^ b... is zero.
  // In whole words from `from` on the lowest byte that (w - 1...) & ~w
  // marks is such a byte (a borrow marks bytes only above one); a scan near
  // the end loads the last eight bytes of s again, with the bytes before
  // `from` masked off, and there the exact test is used.
  static std::size_t find_byte(std::string_view s, std::size_t from, std::size_t limit, char b) {
    if constexpr (std::endian::native == std::endian::little) {
      if (s.size() >= 8) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHigh = 0x8080808080808080u;
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        const std::uint64_t pattern = kOnes * static_cast<unsigned char>(b);
        const char* const d = s.data();
        std::size_t i = from;
        for (; i < limit && i + 8 <= s.size(); i += 8) {
          const std::uint64_t w = load8(d + i) ^ pattern;
          if (const std::uint64_t zero = (w - kOnes) & ~w & kHigh; zero != 0) {
            const std::size_t j = i + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
            return j < limit ? j : std::string_view::npos;
          }
        }
        if (i >= limit) return std::string_view::npos;
        const std::size_t at = s.size() - 8;
        const std::uint64_t w = load8(d + at) ^ pattern;
        const std::uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7) & (~std::uint64_t{0} << ((i - at) * 8));
        if (zero == 0) return std::string_view::npos;
        const std::size_t j = at + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        return j < limit ? j : std::string_view::npos;
      }
    }
    for (std::size_t i = from; i < limit; ++i)
      if (s[i] == b) return i;
    return std::string_view::npos;
  }

  Errors& errors_;
  StringArea& area_;
};

}  // namespace runtime
