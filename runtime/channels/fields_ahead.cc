// The quick way of reading fields: where they lie whole in an input file's
// buffer, by the stop map (field_stops.h). read_field's quick case and the
// fields read ahead share it, so a field has one rule of where it stops.
#include "runtime/channels/fields_ahead.h"

#include <algorithm>

#include "runtime/channels/channels_impl.h"
#include "runtime/channels/field_stops.h"

namespace runtime {
namespace {

// An input file the quick way may read from where its bytes lie (they are
// what the byte reader would hand out, with no device rule between), with
// the NUL that ends every look ahead put behind its data.
TextChannel* input_file_in_place(TextChannel* c) {
  if (c == nullptr || c->mode != ChannelMode::input || c->device != Device::file || c->char_device || !c->data_left)
    return nullptr;
  // In the slack: where every look ahead of the stop map ends.
  c->buffer[c->fill] = '\0';
  return c;
}

// Beside the fields, a caller keeps two values of up to two bytes alive
// (keys), and a field longer than kLongField ends a batch.
constexpr std::size_t kKeyBytes = 2;
constexpr std::size_t kLongField = 256;

// The fields ahead from p, the loop compiled whole for each form of the
// byte map (the processor's is picked once per call, not once per map).
template <ByteMap (*Map)(const char*, char, char)>
[[gnu::always_inline]] inline std::size_t read_fields(const char* p, std::size_t longest,
                                                      FieldMarks marks, FieldAhead* fields, std::size_t most) {
  FieldStops<Map> stops(p, longest, marks.opening, marks.closing);
  std::size_t n = 0;
  for (FieldInBuffer field; n < most && stops.template read<false>(p, field); ++n) {
    FieldAhead& f = fields[n];
    f.value = field.value;
    f.size = static_cast<std::uint32_t>(field.size());
    f.first_opening = static_cast<std::uint32_t>(field.first_opening);
    f.first_closing = static_cast<std::uint32_t>(field.first_closing);
    f.next = field.next;
    p = field.next;
    // A long field ends the fields read at once: its bytes are not looked
    // at again should the caller stop before the next.
    if (f.size > kLongField) return n + 1;
  }
  return n;
}
#if defined(FACETUP_AVX2_STOPS)
[[gnu::target("avx2,bmi"), gnu::flatten]] std::size_t read_fields_avx2(const char* p, std::size_t longest,
                                                                     FieldMarks marks, FieldAhead* fields,
                                                                     std::size_t most) {
  return read_fields<byte_map_avx2>(p, longest, marks, fields, most);
}
#endif
[[gnu::flatten]] std::size_t read_fields_plain(const char* p, std::size_t longest, FieldMarks marks,
                                               FieldAhead* fields, std::size_t most) {
#if defined(__SSE2__)
  return read_fields<byte_map_sse2>(p, longest, marks, fields, most);
#else
  return read_fields<byte_map_bytewise>(p, longest, marks, fields, most);
#endif
}
std::size_t read_ahead(const char* p, std::size_t longest, FieldMarks marks, FieldAhead* fields,
                       std::size_t most) {
#if defined(FACETUP_AVX2_STOPS)
  if (kHasAvx2) return read_fields_avx2(p, longest, marks, fields, most);
#endif
  return read_fields_plain(p, longest, marks, fields, most);
}

}  // namespace

bool Channels::read_field_where_it_lies(StringValue& into, CallSite site) {
  TextChannel* const c = current_ != nullptr ? input_file_in_place(current_) : nullptr;
  if (c == nullptr) return false;
  char* const buffer = c->buffer.get();
  FieldStops<> stops(buffer + c->pos, kMaxRawText, 0, 0);
  FieldInBuffer field;
  // A field too long, or one the area has no room for, raises its error
  // the general way.
  if (!stops.read(buffer + c->pos, field) || !strings_.area().has_room(string_cost(field.raw_size()))) return false;
  taken(Shortcut::read_field);
  c->pos = static_cast<std::size_t>(field.next - buffer);
  if (field.data_ends) c->data_left = false;
  OperationScope scope(errors_, site);  // the value may find no intermediate slot
  into.store_from_padded(strings_.area(), std::string_view(field.value, field.size()));
  return true;
}

std::size_t Channels::fields_ahead(int number, FieldMarks marks, FieldAhead* fields, std::size_t most) {
  TextChannel* const c = shortcuts_ ? input_file_in_place(lookup(number)) : nullptr;
  if (c == nullptr) return 0;
  // Each field read while the value read before it and two short ones are
  // alive, with room for one more as long: nothing on the way can fail.
  const std::size_t free = strings_.area().free_room();
  const std::size_t room_for_keys = 2 * string_cost(kKeyBytes) + 4;
  if (free < 64 + room_for_keys) return 0;
  const std::size_t longest = std::min(kMaxRawText, (free - room_for_keys) / 2 - 2);
  if (!strings_.room_for_values({longest, longest, kKeyBytes, kKeyBytes})) return 0;

  char* const buffer = c->buffer.get();
  const std::size_t n = read_ahead(buffer + c->pos, longest, marks, fields, most);
  if (n > 0) taken(Shortcut::fields_ahead);
  return n;
}

bool byte_map_forms_agree(const char* q, char opening, char closing) {
  const ByteMap want = byte_map_bytewise(q, opening, closing);
  const auto same = [&](const ByteMap& m) {
    return m.stops == want.stops && m.openings == want.openings && m.closings == want.closings;
  };
#if defined(__SSE2__)
  if (!same(byte_map_sse2(q, opening, closing))) return false;
#endif
#if defined(FACETUP_AVX2_STOPS)
  if (kHasAvx2 && !same(byte_map_avx2(q, opening, closing))) return false;
#endif
  return same(byte_map(q, opening, closing));
}

}  // namespace runtime
