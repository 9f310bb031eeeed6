// Copying and comparing the few bytes that fields, vertices and names hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace runtime {

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline std::uint32_t load4(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Copies n bytes that do not overlap. Texts of up to 40 bytes, nearly all
// the program moves, are copied by a few fixed-size moves instead of a call
// of the library's copy, which costs more than the copying itself.
[[gnu::always_inline]] inline void copy_short(char* out, const char* in, std::size_t n) {
  if (n > 40) {
    std::memcpy(out, in, n);
  } else if (n >= 16) {
    std::memcpy(out, in, 16);
    if (n > 32) std::memcpy(out + 16, in + 16, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

// Copies 32 to 48 bytes that do not overlap by three 16-byte moves, the
// last over some of the second's: for a line of a length fixed from call
// to call, without the branches of copy_short.
inline void copy_32_to_48(char* out, const char* in, std::size_t n) {
  std::memcpy(out, in, 16);
  std::memcpy(out + 16, in + 16, 16);
  std::memcpy(out + n - 16, in + n - 16, 16);
}

// Copies the 40 bytes of a short text's room as two 16-byte moves and one
// of 8 (always these, so that a copy read back soon after it was written is
// read by the same moves it was written with).
inline void copy_40(char* out, const char* in) {
  std::memcpy(out, in, 16);
  std::memcpy(out + 16, in + 16, 16);
  std::memcpy(out + 32, in + 32, 8);
}

// Whether the n bytes at a and at b are the same; short texts compared by a
// few fixed-size loads.
[[gnu::always_inline]] inline bool equal_16(const char* a, const char* b) {
  return load8(a) == load8(b) && load8(a + 8) == load8(b + 8);
}
[[gnu::always_inline]] inline bool equal_short(const char* a, const char* b, std::size_t n) {
  if (n > 32) return std::memcmp(a, b, n) == 0;
  if (n > 16) return equal_16(a, b) && equal_16(a + n - 16, b + n - 16);
  if (n >= 8) return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace runtime
