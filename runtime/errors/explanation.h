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
  // would act on the terminal, so each is shown as \xNN; a very long one
  // keeps its start and its end.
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
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b != 0x7F) {
        add({&c, 1});
        continue;
      }
      constexpr char kHex[] = "0123456789ABCDEF";
      const char escaped[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
      add({escaped, 4});
    }
    return *this;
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
