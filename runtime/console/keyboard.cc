#include "runtime/console/keyboard.h"

namespace runtime {
namespace {

// Bytes (or keystrokes) of one look at the terminal: more than any key
// sends at once.
constexpr std::size_t kReadBytes = 64;

}  // namespace

void Keyboard::read_terminal(std::int64_t now_us) {
  if (strokes_) {
    host::KeyStroke strokes[kReadBytes];
    const std::size_t n = host_.read_key_strokes(strokes, kReadBytes);
    for (std::size_t i = 0; i < n; ++i) decoder_.feed_stroke(strokes[i]);
    return;
  }
  char bytes[kReadBytes];
  const std::size_t n = host_.read_keyboard(bytes, sizeof bytes);
  for (std::size_t i = 0; i < n; ++i) decoder_.feed(static_cast<std::uint8_t>(bytes[i]), now_us);
}

Key Keyboard::poll_terminal(std::int64_t now) {
  if (decoder_.has_key()) return decoder_.take();
  if (!looked_ || now - last_look_us_ >= kLookIntervalMicroseconds) {
    looked_ = true;
    last_look_us_ = now;
    read_terminal(now);
  }
  if (undecided()) {
    if (now - decoder_.last_byte_time() >= KeyDecoder::kEscapeWaitMicroseconds)
      decoder_.settle();
    else if (tails_waited_for_)
      wait_for_tail(now);
  }
  if (decoder_.has_key()) return decoder_.take();
  return {};
}

void Keyboard::wait_for_tail(std::int64_t now_us) {
  const std::int64_t left_us = KeyDecoder::kEscapeWaitMicroseconds - (now_us - decoder_.last_byte_time());
  const int left_ms = static_cast<int>((left_us + 999) / 1000);
  // Nothing within the escape wait: the terminal sent no more of it.
  if (!host_.wait_keyboard(left_ms)) {
    decoder_.settle();
    return;
  }
  read_terminal(host_.now_microseconds());
}

Key Keyboard::poll_redirected(std::int64_t now) {
  if (input_pos_ < input_len_) return Key::code(static_cast<std::uint8_t>(input_[input_pos_++]));
  if (input_ended_) return {};
  if (looked_ && now - last_look_us_ < kLookIntervalMicroseconds) return {};
  bool at_end = false;
  const auto r = host_.read_stdin(input_.data(), input_.size(), &at_end);
  if (r.ok() && r.value > 0) {
    input_len_ = r.value;
    input_pos_ = 1;
    return Key::code(static_cast<std::uint8_t>(input_[0]));
  }
  // Nothing there yet: not looked at again for a while.
  if (at_end || !r.ok()) input_ended_ = true;
  looked_ = true;
  last_look_us_ = now;
  return {};
}

bool Keyboard::wait_for_key() {
  host_.discard_keyboard_input();
  decoder_.reset();
  if (redirected_) return true;
  if (!host_.wait_keyboard(-1)) return false;
  // Take the whole key, a sequence's tail included, so that none of it is
  // left for whatever reads the terminal after the program.
  const int tail_ms = static_cast<int>(KeyDecoder::kEscapeWaitMicroseconds / 1000);
  for (int round = 0; round < 8; ++round) {
    read_terminal(host_.now_microseconds());
    if (!host_.wait_keyboard(tail_ms)) break;
  }
  decoder_.reset();
  host_.discard_keyboard_input();
  return true;
}

}  // namespace runtime
