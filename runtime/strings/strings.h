// The string operations. Every result is a new value; operands are never
// changed. Results that are empty are the shared empty value.
#pragma once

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
  Order compare_text(const StringValue& a, const StringValue& b, CallSite site = CallSite::here()) {
    errors_.note_operation(site);
    a.settle();
    b.settle();
    // string_view compares bytes as unsigned char, the shorter prefix first.
    const int c = a.bytes().compare(b.bytes());
    return c < 0 ? Order::less : (c > 0 ? Order::greater : Order::equal);
  }

  Integer text_length(const StringValue& s, CallSite site = CallSite::here()) {
    errors_.note_operation(site);
    s.settle();
    return static_cast<Integer>(s.length());
  }

  Integer find_text(const StringValue& s, const StringValue& t, CallSite site = CallSite::here()) {
    errors_.note_operation(site);
    s.settle();
    t.settle();
    if (s.empty()) return 0;
    if (t.empty()) return 1;
    return static_cast<Integer>(position_of(s.bytes(), t.bytes()));
  }

  StringValue left_part(const StringValue& s, Integer n, CallSite site = CallSite::here()) {
    OperationScope scope(errors_, site);
    if (n < 0) errors_.raise_error(5);
    s.settle();
    return make(s.bytes().substr(0, static_cast<std::size_t>(n)));
  }

  StringValue part_from(const StringValue& s, Integer start, Integer count, CallSite site = CallSite::here()) {
    OperationScope scope(errors_, site);
    if (count < 0 || start < 1) errors_.raise_error(5);
    s.settle();
    if (static_cast<std::size_t>(start) > s.length()) return {};
    return make(s.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
  }

  // A new intermediate value of `bytes` (at most 32767 of them).
  StringValue make(std::string_view bytes) { return StringValue::make(area_, bytes); }

  StringArea& area() { return area_; }

 private:
  // The 1-based position of the first t in s, 0 for none; both non-empty.
  static std::size_t position_of(std::string_view s, std::string_view t) {
    if (t.size() > s.size()) return 0;
    const char* const begin = s.data();
    const char* const last = begin + (s.size() - t.size());  // the last place t can start
    const char first = t.front();
    for (const char* p = begin; p <= last; ++p) {
      p = find_byte(p, last + 1, first);
      if (p == nullptr) return 0;
      if (equal_short(p + 1, t.data() + 1, t.size() - 1)) return static_cast<std::size_t>(p - begin) + 1;
    }
    return 0;
  }
  // The first `b` in [p, end), or nullptr. Fields are short: below a few
  // words a plain loop beats calling the library's search.
  static const char* find_byte(const char* p, const char* end, char b) {
    if (end - p >= 32) return static_cast<const char*>(std::memchr(p, b, static_cast<std::size_t>(end - p)));
    for (; p < end; ++p)
      if (*p == b) return p;
    return nullptr;
  }

  Errors& errors_;
  StringArea& area_;
};

}  // namespace runtime
