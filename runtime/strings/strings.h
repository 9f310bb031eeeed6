// The string operations. Every result is a new value; operands are never
// changed. Results that are empty are the shared empty value.
#pragma once

#include <string>
#include <vector>

#include "runtime/errors/call_site.h"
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
  Order compare_text(const StringValue& a, const StringValue& b, CallSite site = CallSite::here());
  Integer text_length(const StringValue& s, CallSite site = CallSite::here());
  StringValue char_from_code(Integer code, CallSite site = CallSite::here());
  Integer find_text(const StringValue& s, const StringValue& t, CallSite site = CallSite::here());
  StringValue left_part(const StringValue& s, Integer n, CallSite site = CallSite::here());
  StringValue part_from(const StringValue& s, Integer start, Integer count, CallSite site = CallSite::here());
  StringValue upper_case(const StringValue& s, CallSite site = CallSite::here());
  StringValue trim_leading_blanks(const StringValue& s, CallSite site = CallSite::here());

  // A new intermediate value of `bytes` (at most 32767 of them).
  StringValue make(std::string_view bytes) { return StringValue::make(area_, bytes); }

  StringArea& area() { return area_; }

 private:
  Errors& errors_;
  StringArea& area_;
};

}  // namespace runtime
