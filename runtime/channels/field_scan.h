// How the bytes of a field are told apart: which ones end or interrupt a
// field as it is gathered, and the value taken from its raw text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
