#include "runtime/console/redirected_output.h"

#include <algorithm>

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
      buffer_.push_back(static_cast<char>(byte));
      column_ = 1;
      break;
    case 0x09:
      buffer_.push_back('\t');
      column_ = (column_ + 8) / 8 * 8 + 1;
      advance(0);
      break;
    case 0x00:
      return;
    default:
      buffer_.push_back(static_cast<char>(byte));
      advance(1);
      break;
  }
  if (buffer_.size() >= kBufferBytes) flush();
}

void RedirectedOutput::show_text(std::string_view text, int width) {
  if (text.empty()) return;
  const long free = long{width} - column_ + 1;
  if (static_cast<long>(text.size()) > free && column_ != 1) show_char(0x0D);
  // Plain bytes (no line end, tab, form feed or NUL) only move the counter.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D;
  });
  if (plain) {
    append(text);
    advance(text.size());
    return;
  }
  for (char c : text) show_char(static_cast<std::uint8_t>(c));
}

void RedirectedOutput::flush() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const auto r = host_.write_stdout(rest.data(), rest.size());
    if (!r.ok() || r.value == 0) break;
    rest.remove_prefix(r.value);
  }
  buffer_.clear();
}

}  // namespace runtime
