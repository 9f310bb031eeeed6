// Shown bytes while standard output is not the terminal: they go to
// standard output as bytes, with line ends as CR LF and a column counter in
// place of the cursor. Written through a buffer; the console flushes it
// whenever the output must be complete (before a report, at every end).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/strings/short_bytes.h"

namespace runtime {

class RedirectedOutput {
 public:
  // As large as the raw file's gathered writes: a redirected run writes
  // nearly half as many bytes of count rows as of raw data.
  static constexpr std::size_t kBufferBytes = 65536;

  explicit RedirectedOutput(host::Host& host) : host_(host) {}
  ~RedirectedOutput() = default;
  RedirectedOutput(const RedirectedOutput&) = delete;
  RedirectedOutput& operator=(const RedirectedOutput&) = delete;

  int column() const { return column_; }
  void show_char(std::uint8_t byte);
  // Bytes by the rules of show_char, plain runs in one go.
  void show_bytes(std::string_view bytes);
  // Bytes known to hold no special byte, each taking one column, followed
  // by a line end, as show_char(0x0D) writes it.
  void show_plain_line(std::string_view bytes) {
    append(bytes);
    append("\r\n");
    column_ = 1;
  }
  // The same for 32 to 48 bytes that end in that line end, CR LF,
  // already: one short copy.
  static constexpr bool short_line(std::size_t length) { return length >= 32 && length <= 48; }
  void show_short_line(std::string_view line) {
    if (line.size() >= kBufferBytes - fill_) {
      append_filling(line);
    } else {
      copy_32_to_48(buffer_ + fill_, line.data(), line.size());
      fill_ += line.size();
    }
    column_ = 1;
  }
  // The bytes that do more than take one column.
  static bool is_special(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b <= 0x0D && (b == 0x00 || b >= 0x09);
  }
  // The fit rule against the column counter; no wrapping at the edge.
  void show_text(std::string_view text, int width);
  // The error report wrote a line end of its own.
  void line_end_written() { column_ = 1; }
  // Failing and short writes are ignored: the bytes are lost.
  void flush();

 private:
  // Bytes go out in whole buffers of kBufferBytes (the last one at a flush).
  void append(std::string_view bytes) {
    if (bytes.size() >= kBufferBytes - fill_) {
      append_filling(bytes);
      return;
    }
    copy_short(buffer_ + fill_, bytes.data(), bytes.size());
    fill_ += bytes.size();
  }
  void append_filling(std::string_view bytes);
  void append_byte(char byte) {
    buffer_[fill_++] = byte;
    if (fill_ == kBufferBytes) flush();
  }

  // A line without end only ever makes the fit rule start a new line; the
  // counter stops growing long before it could overflow.
  void advance(std::size_t n) {
    column_ = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(column_) + n, kColumnLimit));
  }
  static constexpr std::size_t kColumnLimit = 1 << 20;

  host::Host& host_;
  char buffer_[kBufferBytes];
  std::size_t fill_ = 0;  // below kBufferBytes between calls
  int column_ = 1;
};

}  // namespace runtime
