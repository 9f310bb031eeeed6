#include "runtime/console/redirected_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace runtime {

void RedirectedOutput::show_char(std::uint8_t byte) {
  switch (byte) {
    case 0x0A:
    case 0x0D:
      append("\r\n");
      column_ = 1;
      return;
    case 0x0B:
    case 0x0C:
      append_byte(static_cast<char>(byte));
      column_ = 1;
      return;
    case 0x09:
      append_byte('\t');
      column_ = (column_ + 8) / 8 * 8 + 1;
      advance(0);
      return;
    case 0x00:
      return;
    default:
      append_byte(static_cast<char>(byte));
      advance(1);
      return;
  }
}

void RedirectedOutput::append_filling(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kBufferBytes - fill_);
    std::memcpy(buffer_ + fill_, bytes.data(), n);
    fill_ += n;
    bytes.remove_prefix(n);
    if (fill_ == kBufferBytes) flush();
  }
}

namespace {

// Where `bytes` hold their first special byte, their size for none. Eight
// bytes at a time are passed over where none of them is below 0x0E (a byte
// b below it sets the top bit of (b - 0x0E) & ~b, and a borrow only above
// such a byte), which names and rows nearly never hold.
std::size_t first_special(std::string_view bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    if (((w - kOnes * 0x0E) & ~w & kHigh) != 0) break;
  }
  const auto special = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                                    RedirectedOutput::is_special);
  return static_cast<std::size_t>(special - bytes.begin());
}

}  // namespace

void RedirectedOutput::show_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t plain = first_special(bytes);
    if (plain > 0) {
      append(bytes.substr(0, plain));
      advance(plain);
    }
    if (plain == bytes.size()) return;
    show_char(static_cast<std::uint8_t>(bytes[plain]));
    bytes.remove_prefix(plain + 1);
  }
}

void RedirectedOutput::show_text(std::string_view text, int width) {
  if (text.empty()) return;
  const long free = long{width} - column_ + 1;
  if (static_cast<long>(text.size()) > free && column_ != 1) show_char(0x0D);
  show_bytes(text);
}

void RedirectedOutput::flush() {
  host_.write_all_stdout(std::string_view(buffer_, fill_));
  fill_ = 0;
}

}  // namespace runtime
