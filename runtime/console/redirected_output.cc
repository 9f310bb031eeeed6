#include "runtime/console/redirected_output.h"

#include <algorithm>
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

void RedirectedOutput::show_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto special = std::find_if(bytes.begin(), bytes.end(), is_special);
    const std::size_t plain = static_cast<std::size_t>(special - bytes.begin());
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
