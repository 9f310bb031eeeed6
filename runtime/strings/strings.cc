#include "runtime/strings/strings.h"

#include <algorithm>
#include <cstring>

#include "host/letter_case.h"
#include "runtime/errors/errors.h"

namespace runtime {

using host::upper_letter;

StringValue Strings::command_tail(const std::vector<std::string>& arguments, CallSite site) {
  OperationScope scope(errors_, site);
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  std::string_view rest = tail;
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  rest = rest.substr(0, std::min(rest.find_first_of(std::string_view("\r\0", 2)), rest.size()));
  // The old system could hand over at most 126 bytes; a longer name is kept
  // whole so that it is refused by the naming rules instead of being cut to
  // a different name. Beyond the largest value it cannot be held at all.
  if (rest.size() > kMaxStringLength) errors_.raise_error(kIllegalFunctionCall);
  std::string raised(rest);
  std::transform(raised.begin(), raised.end(), raised.begin(), upper_letter);
  return make(raised);
}

StringValue Strings::join_text(const StringValue& a, const StringValue& b, CallSite site) {
  OperationScope scope(errors_, site);
  if (a.length() + b.length() > kMaxStringLength) errors_.raise_error(kIllegalFunctionCall);
  a.end_intermediate();
  b.end_intermediate();
  if (b.empty()) return a.empty() ? StringValue{} : make(a.bytes());
  if (a.empty()) return make(b.bytes());
  return StringValue::make_filled(area_, a.length() + b.length(), [&](char* out) {
    std::memcpy(out, a.bytes().data(), a.length());
    std::memcpy(out + a.length(), b.bytes().data(), b.length());
  });
}

StringValue Strings::char_from_code(Integer code, CallSite site) {
  OperationScope scope(errors_, site);
  if (code < 0 || code > 255) errors_.raise_error(kIllegalFunctionCall);
  const char byte = static_cast<char>(code);
  return make(std::string_view(&byte, 1));
}

StringValue Strings::upper_case(const StringValue& s, CallSite site) {
  OperationScope scope(errors_, site);
  s.end_intermediate();
  const std::string_view in = s.bytes();
  return StringValue::make_filled(area_, in.size(), [&](char* out) { std::transform(in.begin(), in.end(), out, upper_letter); });
}

StringValue Strings::trim_leading_blanks(const StringValue& s, CallSite site) {
  OperationScope scope(errors_, site);
  s.end_intermediate();
  std::string_view rest = s.bytes();
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  return make(rest);
}

bool Strings::replace_through_last(StringValue& text, StringValue& done, char from, char to) {
  if (!shortcuts_) return false;
  text.end_intermediate();
  done.end_intermediate();
  const std::string_view rest = text.bytes();
  const std::size_t last = rest.rfind(from);
  if (last == std::string_view::npos) return true;  // the loop takes no step
  // Alive at once in any step: done and text, and two joins each at most
  // as long as both.
  const std::size_t both = done.length() + rest.size();
  if (both > kMaxStringLength || !room_for_values({both, both, both, both})) return false;
  taken(Shortcut::replaced_pieces);
  const std::string_view before = done.bytes();
  StringValue replaced = StringValue::make_filled(area_, before.size() + last + 1, [&](char* out) {
    // Done is empty at first, and an empty value may point nowhere.
    std::copy(before.begin(), before.end(), out);
    std::replace_copy(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(last) + 1, out + before.size(), from, to);
  });
  StringValue after = make(rest.substr(last + 1));
  done = std::move(replaced);
  text = std::move(after);
  return true;
}

}  // namespace runtime
