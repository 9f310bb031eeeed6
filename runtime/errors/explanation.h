// The line that tells a user at a terminal which file an error concerns and
// why, below the old report (which says only what kind of error it was).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

// One line of words, put together in place with no allocation. A line too
// long for it is cut.
class Explanation {
 public:
  Explanation& add(std::string_view words) {
    const std::size_t n = std::min(words.size(), bytes_.size() - size_);
    std::copy_n(words.data(), n, bytes_.data() + size_);
    size_ += n;
    return *this;
  }
  // A name or a text from a file, which may hold any byte: a control byte
  // would act on the terminal, so each is shown as \xNN, and so is every
  // byte that is not part of a UTF-8 character from U+00A0 on (a lone byte
  // 0x9B is a control to some terminals). A very long text keeps its start
  // and its end.
  Explanation& add_name(std::string_view name) {
    constexpr std::size_t kHead = 60;
    constexpr std::size_t kTail = 100;
    if (name.size() > kHead + kTail) {
      add_bytes(name.substr(0, kHead));
      add("...");
      return add_bytes(name.substr(name.size() - kTail));
    }
    return add_bytes(name);
  }
  Explanation& add_number(std::uint64_t n) {
    char digits[20];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    std::reverse(digits, digits + count);
    return add({digits, count});
  }
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  Explanation& add_bytes(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t n = printable_at(bytes, i);
      if (n > 0) {
        add(bytes.substr(i, n));
        i += n;
        continue;
      }
      constexpr char kHex[] = "0123456789ABCDEF";
      const auto b = static_cast<unsigned char>(bytes[i++]);
      const char escaped[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
      add({escaped, 4});
    }
    return *this;
  }

  // The length of the printable character at `i`: a byte from 0x20 to
  // 0x7E, or a well-formed UTF-8 sequence of a character from U+00A0 on;
  // 0 for anything else.
  static std::size_t printable_at(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) return b >= 0x20 && b != 0x7F ? 1 : 0;
    const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > bytes.size()) return 0;
    std::uint32_t code = b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return 0;
      code = code << 6 | (c & 0x3F);
    }
    // Shortest forms only, no surrogates, nothing past U+10FFFF.
    const std::uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
  }

  std::array<char, 400> bytes_{};
  std::size_t size_ = 0;
};

// Whoever can say what an error concerns. Asked once the report is written,
// while every channel is still open; it must raise no error.
class Explainer {
 public:
  virtual void explain(int error_number, Explanation& words) const = 0;

 protected:
  ~Explainer() = default;
};

}  // namespace runtime
