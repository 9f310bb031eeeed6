// The string operations. Every result is a new value; operands are never
// changed. Results that are empty are the shared empty value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/errors/call_site.h"
#include "runtime/errors/errors.h"
#include "runtime/shortcuts.h"
#include "runtime/strings/short_bytes.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/string_area.h"
#include "runtime/strings/string_value.h"

namespace runtime {

class Strings {
 public:
  Strings(Errors& errors, StringArea& area, bool shortcuts = true)
      : errors_(errors), area_(area), shortcuts_(shortcuts) {}

  // The command line's words joined by single blanks: leading blanks
  // skipped, cut at the first CR or NUL, a to z raised, trailing blanks kept.
  StringValue command_tail(const std::vector<std::string>& arguments, CallSite site = CallSite::here());

  StringValue join_text(const StringValue& a, const StringValue& b, CallSite site = CallSite::here());
  // An operand that is an intermediate value (a result not stored) gives
  // its room back as soon as the join has used it, not only at the end of
  // the statement: join_text(join_text(name, left_part(...)), "_") never
  // holds the left part beside both joins.
  StringValue join_text(StringValue&& a, const StringValue& b, CallSite site = CallSite::here()) {
    StringValue joined = join_text(std::as_const(a), b, site);
    a = StringValue{};
    return joined;
  }
  StringValue join_text(const StringValue& a, StringValue&& b, CallSite site = CallSite::here()) {
    StringValue joined = join_text(a, std::as_const(b), site);
    b = StringValue{};
    return joined;
  }
  StringValue join_text(StringValue&& a, StringValue&& b, CallSite site = CallSite::here()) {
    StringValue joined = join_text(std::as_const(a), std::as_const(b), site);
    a = StringValue{};
    b = StringValue{};
    return joined;
  }
  StringValue char_from_code(Integer code, CallSite site = CallSite::here());
  StringValue upper_case(const StringValue& s, CallSite site = CallSite::here());
  StringValue trim_leading_blanks(const StringValue& s, CallSite site = CallSite::here());

  // The operations the scan calls for every field are kept here, inline.
  // Those that cannot fail take no call site: only the site of an
  // operation that fails is ever reported, and every such operation
  // records its own.
  Order compare_text(const StringValue& a, const StringValue& b) {
    a.end_intermediate();
    b.end_intermediate();
    // string_view compares bytes as unsigned char, the shorter prefix first.
    const int c = a.bytes().compare(b.bytes());
    return c < 0 ? Order::less : (c > 0 ? Order::greater : Order::equal);
  }

  Integer text_length(const StringValue& s) {
    s.end_intermediate();
    return static_cast<Integer>(s.length());
  }

  Integer find_text(const StringValue& s, const StringValue& t) {
    s.end_intermediate();
    t.end_intermediate();
    if (s.empty()) return 0;
    if (t.empty()) return 1;
    return static_cast<Integer>(position_of(s.bytes(), t.bytes()));
  }

  StringValue left_part(const StringValue& s, Integer n, CallSite site = CallSite::here()) {
    OperationScope scope(errors_, site);
    if (n < 0) errors_.raise_error(kIllegalFunctionCall);
    s.end_intermediate();
    return make(s.bytes().substr(0, static_cast<std::size_t>(n)));
  }

  StringValue part_from(const StringValue& s, Integer start, Integer count, CallSite site = CallSite::here()) {
    OperationScope scope(errors_, site);
    if (count < 0 || start < 1) errors_.raise_error(kIllegalFunctionCall);
    s.end_intermediate();
    if (static_cast<std::size_t>(start) > s.length()) return {};
    return make(s.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
  }

  // A new intermediate value of `bytes` (at most 32767 of them).
  StringValue make(std::string_view bytes) { return StringValue::make(area_, bytes); }

  // Whether new values of these lengths, made one after the other as
  // intermediates and all kept, would fit beside everything alive now: the
  // room rule every new value is made by (StringArea::has_room), asked
  // ahead by a shortcut that must not fail on the way.
  bool room_for_values(std::initializer_list<std::size_t> lengths) const {
    std::size_t bytes = 0;
    for (std::size_t n : lengths) bytes += string_cost(n);
    return area_.intermediates() + static_cast<int>(lengths.size()) <= kMaxIntermediates && area_.has_room(bytes);
  }

  // Shortcut of the loop that takes `text` apart at each `from` byte:
  //   while find_text (text, from) gives s > 0: done = join_text (join_text
  //   (done, left_part (text, s - 1)), to); text = part_from (text, s + 1)
  // in one pass, where the loop can meet no error: `done` gets every piece
  // before a `from`, each followed by `to`, `text` keeps what follows the
  // last one, and the area is left as the loop leaves it. False, with
  // nothing done, where the loop might run out of room (it then runs).
  bool replace_through_last(StringValue& text, StringValue& done, char from, char to);

  StringArea& area() { return area_; }

 private:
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

  // The first `b` in s[from, limit), or npos; by the library's search,
  // which looks at many bytes at a time.
  static std::size_t find_byte(std::string_view s, std::size_t from, std::size_t limit, char b) {
    const void* const hit = std::memchr(s.data() + from, b, limit - from);
    return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
  }

  Errors& errors_;
  StringArea& area_;
  const bool shortcuts_;
};

}  // namespace runtime
