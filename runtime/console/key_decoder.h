// Keys as the program knows them, from the bytes a terminal sends.
//
// A PC keystroke is one byte (a character code) or two (0x00 and a scan
// code, for function, cursor and editing keys). xterm-compatible terminals
// send the same keys as escape sequences, which may arrive split across
// reads; the decoder keeps what it has seen between reads. ESC alone is
// told from the start of a sequence by time: nothing followed it for a while.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "host/host.h"

namespace runtime {

// One key's one or two bytes; length 0 is no key (a poll that found
// nothing). Four plain bytes, so a poll's answer travels in one register.
struct Key {
  std::uint8_t bytes[2] = {0, 0};
  std::uint8_t length = 0;
  std::uint8_t unused = 0;
  explicit operator bool() const { return length != 0; }
  static Key code(std::uint8_t c) { return Key{{c, 0}, 1}; }
  static Key scan(std::uint8_t s) { return Key{{0, s}, 2}; }
  bool operator==(const Key&) const = default;
};

class KeyDecoder {
 public:
  // How long ESC waits for a sequence to follow it.
  static constexpr std::int64_t kEscapeWaitMicroseconds = 50'000;

  // `utf8`: the terminal sends non-ASCII characters in UTF-8; they are taken
  // back to their PC codes.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  void feed(std::uint8_t byte, std::int64_t now_us);
  // A keystroke from a keyboard that reports keys (a scan code, the
  // character and the modifiers): the same key as the terminal's sequence
  // for that keystroke gives.
  void feed_stroke(const host::KeyStroke& stroke);
  // Called when nothing more has come: a lone ESC becomes the ESC key, an
  // unfinished sequence is dropped.
  void settle();
  // In the middle of a sequence (settle will decide it later).
  bool unfinished() const { return state_ != State::ground; }
  std::int64_t last_byte_time() const { return last_byte_us_; }

  bool has_key() const { return !keys_.empty(); }
  Key take();
  void reset();

 private:
  enum class State { ground, escape, csi, csi_bracket, ss3, utf8 };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void ss3(std::uint8_t byte);
  void utf8_continue(std::uint8_t byte);

  bool utf8_;
  State state_ = State::ground;
  std::string params_;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  std::int64_t last_byte_us_ = 0;
  std::deque<Key> keys_;
};

}  // namespace runtime
