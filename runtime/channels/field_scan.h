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
inline bool find_ordinary_field(const char* p, const char* end, char a, char b, std::size_t longest,
                                OrdinaryField& field) {
  while (p < end && *p == ' ') ++p;
  if (p >= end || *p == '"') return false;
  // The value starts behind the raw text's leading blanks and tabs; one
  // that starts with a quote is the rarer kind.
  const char* v = p;
  while (v < end && (*v == ' ' || *v == '\t')) ++v;
  if (v < end && *v == '"') return false;
  field.start = v;
  const char* first_a = nullptr;
  const char* first_b = nullptr;
  const char* stop = nullptr;
#if defined(__SSE2__)
  // Sixteen bytes at a time, as plain_stop looks; a and b are looked for
  // in the same bytes, up to the stop.
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i below_blank = _mm_set1_epi8(0x1F);
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i tab = _mm_set1_epi8('\t');
  for (const char* q = v;; q += 16) {
    if (q >= end || q - p > static_cast<std::ptrdiff_t>(longest)) return false;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(_mm_min_epu8(x, below_blank), x));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, comma), control)));
    const unsigned before = stops == 0 ? 0xFFFFu : (stops & (0u - stops)) - 1;  // the bytes before the stop
    const auto as = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, va))) & before;
    const auto bs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vb))) & before;
    if (first_a == nullptr && as != 0) first_a = q + std::countr_zero(as);
    if (first_b == nullptr && bs != 0) first_b = q + std::countr_zero(bs);
    if (stops != 0) {
      stop = q + std::countr_zero(stops);
      break;
    }
  }
#else
  for (stop = v; stop < end && (static_cast<unsigned char>(*stop) >= 0x20 || *stop == '\t') && *stop != ','; ++stop) {
    if (first_a == nullptr && *stop == a) first_a = stop;
    if (first_b == nullptr && *stop == b) first_b = stop;
  }
#endif
  if (stop >= end || static_cast<std::size_t>(stop - p) > longest) return false;
  field.data_ends = false;
  switch (*stop) {
    case ',':
    case '\n':
      field.next = stop + 1;
      break;
    case '\r':
      if (stop + 1 >= end) return false;
      field.next = stop + 1;
      // The line feed after it goes with it; a Ctrl-Z there ends the data
      // and stays unread.
      if (*field.next == '\n')
        ++field.next;
      else if (*field.next == kCtrlZ)
        field.data_ends = true;
      break;
    default:
      return false;
  }
  const char* value_end = stop;
  while (value_end > v && value_end[-1] == ' ') --value_end;
  field.value_end = value_end;
  field.first_a = first_a != nullptr && first_a < value_end ? first_a : nullptr;
  field.first_b = first_b != nullptr && first_b < value_end ? first_b : nullptr;
  return true;
}

// Whether the n bytes at s (kBufferSlack readable behind them) hold t
// somewhere: find_text's rule, the first byte looked for sixteen at a time.
inline bool holds_text(const char* s, std::size_t n, std::string_view t) {
  if (n == 0) return false;
  if (t.empty()) return true;
  if (t.size() > n) return false;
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
