// Fields of an input channel read ahead where they lie in its buffer (see
// Channels::fields_ahead).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

// Two bytes whose first places in each field's value the caller wants.
struct FieldMarks {
  char a = 0;
  char b = 0;
};

// One field as read_field would read it, still in the channel's buffer.
struct FieldAhead {
  const char* value = nullptr;  // read_field's value (kBufferSlack readable bytes behind it)
  std::uint32_t size = 0;
  std::uint32_t first_a = 0;  // the value's first FieldMarks::a, `size` for none
  std::uint32_t first_b = 0;  // and its first FieldMarks::b
  const char* next = nullptr;  // where the field after it starts
  std::string_view bytes() const { return {value, size}; }
};

// Whether every form the fields' byte map is found by (one per kind of
// processor) gives the byte-by-byte rule's bits, of the stops and of the
// marked bytes a and b, for the 64 bytes at q (with kBufferSlack readable
// bytes behind them).
bool byte_map_forms_agree(const char* q, char a, char b);

}  // namespace runtime
