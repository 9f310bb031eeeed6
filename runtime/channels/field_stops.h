// Where a field lying in a channel's buffer stops: the bytes that end it or
// that only the byte-by-byte gathering handles, found 64 at a time. The one
// field reader of the quick ways (read_field's quick case and the fields
// read ahead, channels.h) stands on it. Inside the channels only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/channels/text_channel.h"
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

static_assert(kBufferSlack >= 64, "the stop map looks at up to 63 bytes behind the data");

// The 64 bytes at q as bits, the lowest for q[0]: `stops` set for a byte
// that stops a field read where it lies (a comma, a control byte but a tab,
// and, as the test is cheapest so, a byte above 0x7F, which the quick ways
// leave to the gathering like any stop of a rarer kind); `openings` and
// `closings` set for the two bytes a caller cuts values between.
struct ByteMap {
  std::uint64_t stops = 0;
  std::uint64_t openings = 0;
  std::uint64_t closings = 0;
};
// Byte by byte, as the rule reads:
inline ByteMap byte_map_bytewise(const char* q, char opening, char closing) {
  ByteMap map;
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == ',' || (c < 0x20 && c != '\t') || c > 0x7F) map.stops |= bit;
    if (q[i] == opening) map.openings |= bit;
    if (q[i] == closing) map.closings |= bit;
  }
  return map;
}
#if defined(__SSE2__)
// Sixteen bytes at a time: below a blank as signed bytes is a control byte
// or one above 0x7F.
inline ByteMap byte_map_sse2(const char* q, char opening, char closing) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i va = _mm_set1_epi8(opening);
  const __m128i vb = _mm_set1_epi8(closing);
  ByteMap map;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
    const __m128i stop = _mm_andnot_si128(_mm_cmpeq_epi8(x, tab),
                                          _mm_or_si128(_mm_cmplt_epi8(x, blank), _mm_cmpeq_epi8(x, comma)));
    map.stops |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(stop))} << (16 * i);
    map.openings |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, va)))} << (16 * i);
    map.closings |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vb)))} << (16 * i);
  }
  return map;
}
#endif
#if defined(FACETUP_AVX2_STOPS)
// Thirty-two at a time, where the processor has them (it is asked once),
// and with them the bit counts of one instruction (every such processor has
// both).
[[gnu::target("avx2,bmi")]] inline ByteMap byte_map_avx2(const char* q, char opening, char closing) {
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i tab = _mm256_set1_epi8('\t');
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i va = _mm256_set1_epi8(opening);
  const __m256i vb = _mm256_set1_epi8(closing);
  ByteMap map;
  for (int i = 0; i < 2; ++i) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * i));
    const __m256i stop = _mm256_andnot_si256(_mm256_cmpeq_epi8(x, tab),
                                             _mm256_or_si256(_mm256_cmpgt_epi8(blank, x), _mm256_cmpeq_epi8(x, comma)));
    map.stops |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stop))} << (32 * i);
    map.openings |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, va)))}
                    << (32 * i);
    map.closings |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, vb)))}
                    << (32 * i);
  }
  return map;
}
inline const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0;
}();
#endif
inline ByteMap byte_map(const char* q, char opening, char closing) {
#if defined(FACETUP_AVX2_STOPS)
  if (kHasAvx2) return byte_map_avx2(q, opening, closing);
#endif
#if defined(__SSE2__)
  return byte_map_sse2(q, opening, closing);
#else
  return byte_map_bytewise(q, opening, closing);
#endif
}

// A field read where it lies: after leading blanks it starts with no quote
// (nor after tabs), holds no control byte but tabs and no byte above 0x7F,
// and ends at a comma, a line feed, or a carriage return whose next byte is
// in the buffer too and no NUL. Its value is its bytes without the leading
// blanks and tabs and the trailing blanks.
struct FieldInBuffer {
  const char* raw = nullptr;  // the raw text read_field gathers: from the first byte after the blanks
  const char* value = nullptr;
  const char* value_end = nullptr;
  const char* stop = nullptr;  // the byte that ends it, where the raw text ends
  const char* next = nullptr;  // where the field after it starts
  bool data_ends = false;      // a Ctrl-Z right after the carriage return ends the data
  // Where the value holds the two marked bytes first, its size or more for
  // none.
  std::size_t first_opening = 0;
  std::size_t first_closing = 0;
  std::size_t raw_size() const { return static_cast<std::size_t>(stop - raw); }
  std::size_t size() const { return static_cast<std::size_t>(value_end - value); }
};

// Reads such fields one after the other, in a buffer whose data end in a
// NUL (in the slack behind them), which ends every look ahead. The
// bytes are mapped 64 at a time, from where a field starts that the last
// map does not hold to its end, so that a field of up to 63 bytes is read
// from one map and each byte is looked at about once.
// (Map is the byte map's form: one of those above, or byte_map, which
// picks one each time.)
template <ByteMap (*Map)(const char*, char, char) = byte_map>
class FieldStops {
 public:
  FieldStops(const char* p, std::size_t longest, char opening, char closing)
      : opening_(opening), closing_(closing), base_(p), map_(Map(p, opening, closing)), longest_(longest) {}

  // The field at `from` (at or after the last one read); false where it is
  // not such a field, not whole, or its raw text is longer than `longest`,
  // and with `data_end_too` false where it ends the data.
  template <bool data_end_too = true>
  [[gnu::always_inline]] bool read(const char* from, FieldInBuffer& field) {
    const char* const raw = past_blanks(from);
    // (The value begins behind the tabs, and the blanks among them.)
    const char* v = raw;
    if (*v == '\t')
      while (*v == ' ' || *v == '\t') ++v;
    if (*v == '"') return false;
    // (The NUL behind the data is a stop that takes none of the ways
    // below.)
    const char* const stop = stop_from(v);
    if (static_cast<std::size_t>(stop - raw) > longest_) return false;
    const char c = *stop;
    if (c == ',' || c == '\n') {
      field.next = stop + 1;
      field.data_ends = false;
    } else if (c == '\r' && stop[1] == '\n') {
      // The line feed after it goes with it.
      field.next = stop + 2;
      field.data_ends = false;
    } else if (c == '\r' && stop[1] != '\0') {
      // (A NUL behind it may be the one behind the data, before the byte
      // that follows has been read: that field is the gathering's, and so
      // is one of a NUL in the data, which it reads the same.) A Ctrl-Z
      // there ends the data and stays unread.
      field.next = stop + 1;
      field.data_ends = stop[1] == kCtrlZ;
      if (!data_end_too && field.data_ends) return false;
    } else {
      return false;
    }
    const char* value_end = stop;
    while (value_end > v && value_end[-1] == ' ') --value_end;
    field.raw = raw;
    field.stop = stop;
    field.value = v;
    field.value_end = value_end;
    find_marks(field);
    return true;
  }

 private:
  // The first byte at or after q that is no blank, eight bytes at a time:
  // the NUL behind the data is none, and the slack behind it can be read.
  [[gnu::always_inline]] static const char* past_blanks(const char* q) {
    for (;; q += 8) {
      if (const std::uint64_t not_blank = load8(q) ^ 0x2020202020202020; not_blank != 0) {
        if constexpr (std::endian::native == std::endian::little)
          return q + std::countr_zero(not_blank) / 8;
        else
          return q + std::countl_zero(not_blank) / 8;
      }
    }
  }

  // The first stop at or after q (the NUL behind the data is one).
  [[gnu::always_inline]] const char* stop_from(const char* q) {
    if (const auto offset = static_cast<std::size_t>(q - base_); offset < 64) [[likely]] {
      if (const std::uint64_t stops = map_.stops >> offset; stops != 0) [[likely]]
        return q + std::countr_zero(stops);
    }
    base_ = q;
    map_ = Map(q, opening_, closing_);
    while (map_.stops == 0) {
      base_ += 64;
      map_ = Map(base_, opening_, closing_);
    }
    return base_ + std::countr_zero(map_.stops);
  }

  [[gnu::always_inline]] void find_marks(FieldInBuffer& field) const {
    const std::size_t size = field.size();
    if (field.value >= base_) [[likely]] {
      // The whole value is in the map, which holds its stop.
      const auto offset = static_cast<std::size_t>(field.value - base_);
      // (A bit behind the value, or none, gives its size or more.)
      field.first_opening = static_cast<std::size_t>(std::countr_zero(map_.openings >> offset));
      field.first_closing = static_cast<std::size_t>(std::countr_zero(map_.closings >> offset));
      return;
    }
    // A long value: by the library's byte search.
    const std::string_view value(field.value, size);
    field.first_opening = std::min(value.find(opening_), size);
    field.first_closing = std::min(value.find(closing_), size);
  }
  const char opening_;
  const char closing_;
  const char* base_;  // the 64 bytes mapped
  ByteMap map_;
  std::size_t longest_;
};

}  // namespace runtime
