// How the bytes of a field are told apart: which ones end or interrupt a
// field as it is gathered, and the value taken from its raw text.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/strings/short_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The stop map also has a form for processors with 32-byte compares, chosen
// when the program starts.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__AVX2__)
#define FACETUP_AVX2_STOPS 1
#include <immintrin.h>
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
// without the leading blanks and tabs and the trailing blanks.
struct OrdinaryField {
  const char* start = nullptr;
  const char* value_end = nullptr;
  const char* next = nullptr;     // where the field after it starts
  bool data_ends = false;         // a Ctrl-Z right after the carriage return ends the data
  std::string_view value() const { return {start, static_cast<std::size_t>(value_end - start)}; }
};

// The 64 bytes at q as bits, the lowest for q[0], set for a byte that
// stops an ordinary field: a comma, a control byte but a tab, and (as the
// test is cheapest so) a byte above 0x7F, which ends a run of ordinary
// fields like any stop of a rarer kind. Byte by byte, as the rule reads:
inline std::uint64_t stop_bits_bytewise(const char* q) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    if (c == ',' || (c < 0x20 && c != '\t') || c > 0x7F) bits |= std::uint64_t{1} << i;
  }
  return bits;
}
#if defined(__SSE2__)
// Sixteen bytes at a time: below a blank as signed bytes is a control byte
// or one above 0x7F.
inline std::uint64_t stop_bits_sse2(const char* q) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i blank = _mm_set1_epi8(' ');
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
    const __m128i stop = _mm_andnot_si128(_mm_cmpeq_epi8(x, tab),
                                          _mm_or_si128(_mm_cmplt_epi8(x, blank), _mm_cmpeq_epi8(x, comma)));
    bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(stop))} << (16 * i);
  }
  return bits;
}
#endif
#if defined(FACETUP_AVX2_STOPS)
// Thirty-two at a time, where the processor has them (it is asked once).
[[gnu::target("avx2")]] inline std::uint64_t stop_bits_avx2(const char* q) {
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i tab = _mm256_set1_epi8('\t');
  const __m256i blank = _mm256_set1_epi8(' ');
  std::uint64_t bits = 0;
  for (int i = 0; i < 2; ++i) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * i));
    const __m256i stop = _mm256_andnot_si256(_mm256_cmpeq_epi8(x, tab),
                                             _mm256_or_si256(_mm256_cmpgt_epi8(blank, x), _mm256_cmpeq_epi8(x, comma)));
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stop))} << (32 * i);
  }
  return bits;
}
inline const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif
inline std::uint64_t stop_bits(const char* q) {
#if defined(FACETUP_AVX2_STOPS)
  if (kHasAvx2) return stop_bits_avx2(q);
#endif
#if defined(__SSE2__)
  return stop_bits_sse2(q);
#else
  return stop_bits_bytewise(q);
#endif
}

// Reads ordinary fields one after the other where they lie, in a buffer
// whose data ends in a NUL at `end` (in the slack behind it), which ends
// every look ahead. The stops are found in a map of 64 bytes at a time, so
// that each byte is looked at about once however the fields fall; a field's
// other rules look only at the few bytes around its ends.
class OrdinaryFields {
 public:
  OrdinaryFields(const char* p, const char* end, std::size_t longest)
      : base_(p), stops_(stop_bits(p)), end_(end), longest_(longest) {}

  // The field at `from` (at or after the last one read), false where it is
  // not ordinary or not whole.
  [[gnu::always_inline]] bool read(const char* from, OrdinaryField& field) {
    const char* v = from;
    while (*v == ' ') ++v;
    if (*v == '"') return false;
    if (*v == '\t') {
      while (*v == ' ' || *v == '\t') ++v;
      if (*v == '"') return false;
    }
    // (The NUL at end_ is a stop that takes none of the ways below.)
    const char* const stop = stop_from(v);
    if (static_cast<std::size_t>(stop - from) > longest_) return false;
    const char c = *stop;
    if (c == ',' || c == '\n') {
      field.next = stop + 1;
      field.data_ends = false;
    } else if (c == '\r' && stop + 1 < end_) {
      // The line feed after it goes with it; a Ctrl-Z there ends the data
      // and stays unread.
      field.next = stop + 1 + (stop[1] == '\n');
      field.data_ends = stop[1] == kCtrlZ;
    } else {
      return false;
    }
    const char* value_end = stop;
    while (value_end > v && value_end[-1] == ' ') --value_end;
    field.start = v;
    field.value_end = value_end;
    return true;
  }
  // The three fields from `from` on, the first two not ending the data.
  [[gnu::always_inline]] bool read_three(const char* from, OrdinaryField& first, OrdinaryField& second,
                                         OrdinaryField& third) {
    return read(from, first) && !first.data_ends && read(first.next, second) && !second.data_ends &&
           read(second.next, third);
  }

 private:
  // The first stop at or after q (the NUL at end_ is one).
  [[gnu::always_inline]] const char* stop_from(const char* q) {
    if (const auto offset = static_cast<std::size_t>(q - base_); offset < 64) [[likely]] {
      if (const std::uint64_t stops = stops_ >> offset; stops != 0) [[likely]]
        return q + std::countr_zero(stops);
    } else {
      base_ = q;
      stops_ = stop_bits(q);
      if (stops_ != 0) return q + std::countr_zero(stops_);
    }
    do {
      base_ += 64;
      stops_ = stop_bits(base_);
    } while (stops_ == 0);
    return base_ + std::countr_zero(stops_);
  }

  const char* base_;  // the 64 bytes mapped
  std::uint64_t stops_;
  const char* end_;
  std::size_t longest_;
};

// Where a short value holds the bytes a and b, one bit a byte for each.
class Marks {
 public:
  static constexpr std::size_t kLongest = 64;
  struct Bits {
    std::uint64_t a;
    std::uint64_t b;
  };
  Marks(char a, char b) {
#if defined(__SSE2__)
    va_ = _mm_set1_epi8(a);
    vb_ = _mm_set1_epi8(b);
#else
    a_ = a;
    b_ = b;
#endif
  }
  // The n bytes at s, n at most kLongest (kLongest bytes readable from s).
  [[gnu::always_inline]] Bits of(const char* s, std::size_t n) const {
    Bits bits = sixteen(s);
    add(bits, sixteen(s + 16), 16);
    if (n > 32) {
      add(bits, sixteen(s + 32), 32);
      add(bits, sixteen(s + 48), 48);
    }
    if (n < 64) {
      const std::uint64_t in = (std::uint64_t{1} << n) - 1;
      bits.a &= in;
      bits.b &= in;
    }
    return bits;
  }
  // Where the n bytes at s hold a and b first, n for none: sixteen bytes
  // at a time, for a value of any length (15 bytes readable behind it).
  [[gnu::noinline]] void firsts(const char* s, std::size_t n, std::size_t& first_a,
                                          std::size_t& first_b) const {
    first_a = n;
    first_b = n;
    for (std::size_t at = 0; at < n && (first_a == n || first_b == n); at += 16) {
      const Bits bits = sixteen(s + at);
      if (first_a == n && bits.a != 0) first_a = std::min(n, at + static_cast<std::size_t>(std::countr_zero(bits.a)));
      if (first_b == n && bits.b != 0) first_b = std::min(n, at + static_cast<std::size_t>(std::countr_zero(bits.b)));
    }
  }

 private:
  [[gnu::always_inline]] static void add(Bits& bits, Bits more, int at) {
    bits.a |= more.a << at;
    bits.b |= more.b << at;
  }
  [[gnu::always_inline]] Bits sixteen(const char* s) const {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, va_))),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vb_)))};
#else
    Bits bits{0, 0};
    for (int i = 0; i < 16; ++i) {
      if (s[i] == a_) bits.a |= std::uint64_t{1} << i;
      if (s[i] == b_) bits.b |= std::uint64_t{1} << i;
    }
    return bits;
#endif
  }
#if defined(__SSE2__)
  __m128i va_;
  __m128i vb_;
#else
  char a_;
  char b_;
#endif
};

// Whether the n bytes at s (kBufferSlack readable behind them) hold t
// somewhere: find_text's rule, the first byte looked for sixteen at a time.
inline bool holds_text_further_on(const char* s, std::size_t n, std::string_view t);
[[gnu::always_inline]] inline bool holds_text(const char* s, std::size_t n, std::string_view t) {
  if (t.size() > n) return false;  // (first: what rules most fields out)
  if (n == 0) return false;
  if (t.empty()) return true;
  if (equal_short(s, t.data(), t.size())) return true;  // where the scan's texts mostly stand
  return holds_text_further_on(s, n, t);
}
// The same, t not at s itself.
inline bool holds_text_further_on(const char* s, std::size_t n, std::string_view t) {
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
