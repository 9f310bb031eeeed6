// Fields of an input channel read ahead where they lie in its buffer (see
// Channels::fields_ahead).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

// The two bytes a caller cuts each field's value between: their first
// places in it are found as the field is read.
struct FieldMarks {
  char opening = 0;
  char closing = 0;
};

// One field as read_field would read it, still in the channel's buffer.
struct FieldAhead {
  const char* value = nullptr;  // read_field's value (kBufferSlack readable bytes behind it)
  std::uint32_t size = 0;
  std::uint32_t first_opening = 0;  // the value's first FieldMarks::opening, `size` or more for none
  std::uint32_t first_closing = 0;  // and its first FieldMarks::closing
  const char* next = nullptr;  // where the field after it starts
  std::string_view bytes() const { return {value, size}; }
};

// Whether every form the fields' byte map is found by (one per kind of
// processor) gives the byte-by-byte rule's bits, of the stops and of the
// bytes opening and closing, for the 64 bytes at q (with kBufferSlack readable
// bytes behind them).
bool byte_map_forms_agree(const char* q, char opening, char closing);

}  // namespace runtime
