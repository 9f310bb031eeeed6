// How the bytes of a field are told apart: which ones end or interrupt a
// field as it is gathered, and the value taken from its raw text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/strings/short_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runtime {

inline constexpr int kCtrlZ = 0x1A;
// The longest raw text: one more would pass the longest string value.
inline constexpr std::size_t kMaxRawText = 32766;

// Bytes that interrupt a run of ordinary bytes while a field is gathered;
// everything else is copied straight from the buffer.
struct ByteClasses {
  bool plain[256] = {};
  bool quoted[256] = {};
  constexpr ByteClasses() {
    for (int b : {int{','}, int{'\r'}, int{'\n'}, 0, kCtrlZ}) plain[b] = true;
    for (int b : {int{'"'}, 0, kCtrlZ}) quoted[b] = true;
  }
};
inline constexpr ByteClasses kClasses;

// The first byte in [p, end) that interrupts a plain run (kClasses.plain).
// All of those are a comma or below 0x20, so a block of bytes at a time is
// looked at for such a byte, and only a hit is looked up (a tab is a hit
// that does not interrupt). Blocks may reach up to 15 bytes past `end`: the
// channel buffers this is used on have kBufferSlack bytes behind their data.
inline const char* plain_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is a hit when it equals ',' or when the
  // unsigned minimum of it and 0x1F is the byte itself.
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i below_blank = _mm_set1_epi8(0x1F);
  for (;;) {
    while (p < end) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(_mm_min_epu8(v, below_blank), v));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0) {
        p += std::countr_zero(mask);
        break;
      }
      p += 16;
    }
    if (p >= end) return end;
    if (kClasses.plain[static_cast<unsigned char>(*p)]) return p;
    ++p;  // a control byte that stays in the field
  }
#else
  // Eight bytes at a time. In a word, a byte b below 0x20 sets the top bit
  // of (b - 0x20) & ~b, and a comma that of the same test of b ^ ','. A
  // borrow can set top bits only above a true hit, so the lowest set bit is
  // one.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t comma = w ^ (kOnes * ',');
        const std::uint64_t hit = (((w - kOnes * 0x20) & ~w) | ((comma - kOnes) & ~comma)) & kHigh;
        if (hit != 0) {
          p += std::countr_zero(hit) / 8;
          break;
        }
        p += 8;
      }
    }
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != ',') ++p;
    if (p == end || kClasses.plain[static_cast<unsigned char>(*p)]) return p;
    ++p;  // a control byte that stays in the field
  }
#endif
}

// A field that can be taken where it lies in a buffer [0, fill) from
// `pos`: after leading blanks it starts with anything but a quote and ends
// at a comma, at a line feed, or at a carriage return whose next byte is in
// the buffer too.
struct PlainField {
  std::string_view raw;    // from the first byte after the blanks to the stop
  std::size_t next = 0;    // where the next field starts
  bool data_ends = false;  // a Ctrl-Z right after the carriage return ends the data
};
inline bool find_plain_field(const char* buffer, std::size_t pos, std::size_t fill, bool char_device,
                             PlainField& field) {
  const char* const end = buffer + fill;
  const char* start = buffer + pos;
  while (start < end && *start == ' ') ++start;
  if (start == end || *start == '"') return false;
  const char* const stop = plain_stop(start, end);
  if (stop == end || !(*stop == ',' || *stop == '\n' || (*stop == '\r' && stop + 1 < end))) return false;
  field.raw = std::string_view(start, static_cast<std::size_t>(stop - start));
  field.next = static_cast<std::size_t>(stop - buffer) + 1;
  field.data_ends = false;
  if (*stop == '\r') {
    // The line feed after it goes with it; a Ctrl-Z there ends the data
    // and stays unread.
    if (buffer[field.next] == '\n')
      ++field.next;
    else if (buffer[field.next] == kCtrlZ && !char_device)
      field.data_ends = true;
  }
  return true;
}

// A field as a run of ordinary lines takes it where it lies in [p, end)
// (kBufferSlack readable bytes behind `end`): after blanks it starts with
// no quote (nor after tabs), holds no control byte but tabs (a NUL, a
// Ctrl-Z: read_field's rarer rules) and ends at a comma, a line feed, or a
// carriage return whose next byte is there too. Its value is its bytes
// without the leading tabs and the trailing blanks; `first_a` and `first_b`
// are where the value holds the bytes a and b first (nullptr for none).
struct OrdinaryField {
  const char* start = nullptr;
  const char* value_end = nullptr;
  const char* next = nullptr;     // where the field after it starts
  const char* first_a = nullptr;
  const char* first_b = nullptr;
  bool data_ends = false;         // a Ctrl-Z right after the carriage return ends the data
  std::string_view value() const { return {start, static_cast<std::size_t>(value_end - start)}; }
};
// The field's value and the first a and b in it, where the field is taken.
inline void take_ordinary_value(const char* start, const char* value_end, const char* first_a, const char* first_b,
                                OrdinaryField& field) {
  field.start = start;
  field.value_end = value_end;
  field.first_a = first_a != nullptr && first_a < value_end ? first_a : nullptr;
  field.first_b = first_b != nullptr && first_b < value_end ? first_b : nullptr;
}

// The field's end at `stop` (a stop byte below `end`): where the next one
// starts, or false for a stop of the rarer kinds.
inline bool end_ordinary_field(const char* stop, const char* end, OrdinaryField& field) {
  field.data_ends = false;
  switch (*stop) {
    case ',':
    case '\n':
      field.next = stop + 1;
      return true;
    case '\r':
      if (stop + 1 >= end) return false;
      field.next = stop + 1;
      // The line feed after it goes with it; a Ctrl-Z there ends the data
      // and stays unread.
      if (*field.next == '\n')
        ++field.next;
      else if (*field.next == kCtrlZ)
        field.data_ends = true;
      return true;
    default:
      return false;
  }
}

// The same for a field of any length, byte by byte. (A field not taken
// keeps its start and value.)
inline bool find_ordinary_field_bytewise(const char* p, const char* end, char a, char b, std::size_t longest,
                                         OrdinaryField& field) {
  while (p < end && *p == ' ') ++p;
  if (p >= end || *p == '"') return false;
  // The value starts behind the raw text's leading blanks and tabs; one
  // that starts with a quote is the rarer kind.
  const char* v = p;
  while (v < end && (*v == ' ' || *v == '\t')) ++v;
  if (v < end && *v == '"') return false;
  const char* first_a = nullptr;
  const char* first_b = nullptr;
  const char* stop = v;
  for (; stop < end && (static_cast<unsigned char>(*stop) >= 0x20 || *stop == '\t') && *stop != ','; ++stop) {
    if (first_a == nullptr && *stop == a) first_a = stop;
    if (first_b == nullptr && *stop == b) first_b = stop;
  }
  if (stop >= end || static_cast<std::size_t>(stop - p) > longest || !end_ordinary_field(stop, end, field))
    return false;
  const char* value_end = stop;
  while (value_end > v && value_end[-1] == ' ') --value_end;
  take_ordinary_value(v, value_end, first_a, first_b, field);
  return true;
}

// Reads ordinary fields one after the other where they lie, sixteen bytes
// looked at a time (each mostly once): one bit a byte for a stop (a comma, a
// control byte but a tab), a blank, a blank or a tab, an a and a b; a
// field's places are then found by bit arithmetic.
class OrdinaryFields {
 public:
  OrdinaryFields(const char* p, const char* end, char a, char b, std::size_t longest)
      : end_(end), a_(a), b_(b), longest_(longest) {
#if defined(__SSE2__)
    va_ = _mm_set1_epi8(a);
    vb_ = _mm_set1_epi8(b);
    look_at(p);
#endif
  }

  // The field at `from`, false where it is not ordinary or not whole.
  bool read(const char* from, OrdinaryField& field) { return read_inline(from, field); }
  // The three fields from `from` on, the first two not ending the data.
  bool read_three(const char* from, OrdinaryField& first, OrdinaryField& second, OrdinaryField& third) {
    return read_inline(from, first) && !first.data_ends && read_inline(first.next, second) && !second.data_ends &&
           read_inline(second.next, third);
  }

 private:
  [[gnu::always_inline]] bool read_inline(const char* from, OrdinaryField& field) {
#if defined(__SSE2__)
    if (from < chunk_ || from >= chunk_ + 16) look_at(from);
    // The value starts behind the blanks and tabs; a quote there (right
    // behind the blanks, or behind tabs too) is the rarer kind.
    unsigned lead = leading_ | ((1u << (from - chunk_)) - 1);
    if (lead == 0xFFFFu) {
      // The blanks run on past these sixteen bytes.
      look_at(from);
      lead = leading_;
      if (lead == 0xFFFFu) return find_ordinary_field_bytewise(from, end_, a_, b_, longest_, field);
    }
    const char* const v = chunk_ + std::countr_one(lead);
    if (v >= end_ || *v == '"') return false;
    const unsigned from_v = ~0u << static_cast<unsigned>(v - chunk_);
    unsigned stops = stops_ & from_v;
    const unsigned as = as_ & from_v;
    const unsigned bs = bs_ & from_v;
    const char* first_a = as != 0 ? chunk_ + std::countr_zero(as) : nullptr;
    const char* first_b = bs != 0 ? chunk_ + std::countr_zero(bs) : nullptr;
    while (stops == 0) {
      if (chunk_ + 16 >= end_ || chunk_ - from > static_cast<std::ptrdiff_t>(longest_)) return false;
      look_at(chunk_ + 16);
      stops = stops_;
      if (first_a == nullptr && as_ != 0) first_a = chunk_ + std::countr_zero(as_);
      if (first_b == nullptr && bs_ != 0) first_b = chunk_ + std::countr_zero(bs_);
    }
    const auto at = static_cast<unsigned>(std::countr_zero(stops));
    const char* const stop = chunk_ + at;
    if (stop >= end_ || static_cast<std::size_t>(stop - from) > longest_ || !end_ordinary_field(stop, end_, field))
      return false;
    // Up to the last byte before the stop that is not a blank.
    const unsigned kept = ~blanks_ & ((1u << at) - 1) & (v >= chunk_ ? from_v : ~0u);
    const char* value_end = stop;
    if (kept != 0) {
      value_end = chunk_ + (32 - std::countl_zero(kept));
    } else {
      while (value_end > v && value_end[-1] == ' ') --value_end;
    }
    take_ordinary_value(v, value_end, first_a, first_b, field);
    return true;
#else
    return find_ordinary_field_bytewise(from, end_, a_, b_, longest_, field);
#endif
  }

#if defined(__SSE2__)
  void look_at(const char* q) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t')),
                                             _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x));
    chunk_ = q;
    blanks_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
    leading_ = blanks_ | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))));
    stops_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')), control)));
    as_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, va_)));
    bs_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vb_)));
  }
  __m128i va_;
  __m128i vb_;
  // The sixteen bytes last looked at, and their bits.
  const char* chunk_ = nullptr;
  unsigned stops_ = 0;
  unsigned blanks_ = 0;
  unsigned leading_ = 0;
  unsigned as_ = 0;
  unsigned bs_ = 0;
#endif
  const char* end_;
  char a_;
  char b_;
  std::size_t longest_;
};

// Whether the n bytes at s (kBufferSlack readable behind them) hold t
// somewhere: find_text's rule, the first byte looked for sixteen at a time.
inline bool holds_text(const char* s, std::size_t n, std::string_view t) {
  if (n == 0) return false;
  if (t.empty()) return true;
  if (t.size() > n) return false;
  if (equal_short(s, t.data(), t.size())) return true;  // where the scan's texts mostly stand
  const std::size_t starts = n - t.size() + 1;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(t.front());
  for (std::size_t at = 0; at < starts; at += 16) {
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)), first)));
    if (starts - at < 16) hits &= (1u << (starts - at)) - 1;
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t i = at + static_cast<std::size_t>(std::countr_zero(hits));
      if (equal_short(s + i + 1, t.data() + 1, t.size() - 1)) return true;
    }
  }
  return false;
#else
  for (std::size_t i = 0; i < starts; ++i)
    if (s[i] == t.front() && equal_short(s + i + 1, t.data() + 1, t.size() - 1)) return true;
  return false;
#endif
}

// The value taken from a raw text: without leading blanks and tabs; then
// either the text after a leading quote up to the next one, or the rest
// without trailing blanks (tabs stay). (No raw text begins with a line
// feed: outside quotes a line feed ends the field.)
inline std::string_view value_of(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  raw.remove_prefix(i);
  if (!raw.empty() && raw.front() == '"') {
    raw.remove_prefix(1);
    return raw.substr(0, raw.find('"'));
  }
  std::size_t n = raw.size();
  while (n > 0 && raw[n - 1] == ' ') --n;
  return raw.substr(0, n);
}

}  // namespace runtime
