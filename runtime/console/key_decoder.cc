#include "runtime/console/key_decoder.h"

#include <array>
#include <cstdlib>

#include "runtime/console/glyphs.h"

namespace runtime {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Longer parameter strings are no key of ours (pastes, reports).
constexpr std::size_t kMaxParams = 16;

// PC scan codes: a key unmodified, with Shift, with Ctrl, with Alt (0: the
// plain code serves).
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ScanCodes kF[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};
constexpr ScanCodes kUp{0x48, 0, 0x8D, 0x98};
constexpr ScanCodes kDown{0x50, 0, 0x91, 0xA0};
constexpr ScanCodes kRight{0x4D, 0, 0x74, 0x9D};
constexpr ScanCodes kLeft{0x4B, 0, 0x73, 0x9B};
constexpr ScanCodes kHome{0x47, 0, 0x77, 0x97};
constexpr ScanCodes kEnd{0x4F, 0, 0x75, 0x9F};
constexpr ScanCodes kPageUp{0x49, 0, 0x84, 0x99};
constexpr ScanCodes kPageDown{0x51, 0, 0x76, 0xA1};
constexpr ScanCodes kInsert{0x52, 0, 0x92, 0xA2};
constexpr ScanCodes kDelete{0x53, 0, 0x93, 0xA3};
constexpr ScanCodes kBackTab{0x0F, 0, 0, 0};  // Shift-Tab

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Key with_modifier(const ScanCodes& s, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  std::uint8_t code = s.plain;
  if ((bits & 4) != 0 && s.ctrl != 0) {
    code = s.ctrl;
  } else if ((bits & 2) != 0 && s.alt != 0) {
    code = s.alt;
  } else if ((bits & 1) != 0 && s.shift != 0) {
    code = s.shift;
  }
  return Key::scan(code);
}

const ScanCodes* letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P': return &kF[0];
    case 'Q': return &kF[1];
    case 'R': return &kF[2];
    case 'S': return &kF[3];
    case 'Z': return &kBackTab;
    default: return nullptr;
  }
}

const ScanCodes* tilde_key(int number) {
  switch (number) {
    case 1: case 7: return &kHome;
    case 2: return &kInsert;
    case 3: return &kDelete;
    case 4: case 8: return &kEnd;
    case 5: return &kPageUp;
    case 6: return &kPageDown;
    case 11: case 12: case 13: case 14: case 15: return &kF[number - 11];
    case 17: case 18: case 19: case 20: case 21: return &kF[number - 12];
    case 23: case 24: return &kF[number - 13];
    default: return nullptr;
  }
}

// The key whose unmodified scan code is `code`, or none. F11 and F12 come
// from the keyboard as 0x57 and 0x58; the PC's keyboard service gives them
// as 0x85 and 0x86.
const ScanCodes* scan_key(std::uint8_t code) {
  if (code == 0x57) return &kF[10];
  if (code == 0x58) return &kF[11];
  for (const ScanCodes& f : kF)
    if (f.plain == code) return &f;
  for (const ScanCodes* k : {&kUp, &kDown, &kRight, &kLeft, &kHome, &kEnd, &kPageUp, &kPageDown, &kInsert, &kDelete})
    if (k->plain == code) return k;
  return nullptr;
}

// Alt with a letter or digit: the PC gives 0x00 and the key's scan code.
std::uint8_t alt_scan_code(std::uint8_t c) {
  static constexpr std::array<std::uint8_t, 26> kLetters = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  if (c == '-') return 0x82;
  if (c == '=') return 0x83;
  return 0;
}

}  // namespace

Key KeyDecoder::take() {
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::reset() {
  state_ = State::ground;
  params_.clear();
  keys_.clear();
}

void KeyDecoder::feed(std::uint8_t byte, std::int64_t now_us) {
  last_byte_us_ = now_us;
  switch (state_) {
    case State::ground: ground(byte); break;
    case State::escape: escape(byte); break;
    case State::csi: csi(byte); break;
    case State::csi_bracket:
      // The Linux console's F1 to F5: ESC [ [ A to E.
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') keys_.push_back(Key::scan(kF[byte - 'A'].plain));
      break;
    case State::ss3: ss3(byte); break;
    case State::utf8: utf8_continue(byte); break;
  }
}

void KeyDecoder::feed_stroke(const host::KeyStroke& stroke) {
  // xterm's modifier parameter for the keys held.
  const int modifier = 1 + (stroke.shift ? 1 : 0) + (stroke.alt ? 2 : 0) + (stroke.ctrl ? 4 : 0);
  const char32_t c = stroke.character;
  if (c == 0) {
    if (const ScanCodes* key = scan_key(stroke.scan_code)) keys_.push_back(with_modifier(*key, modifier));
    return;
  }
  if (c == 0x09 && stroke.shift) {
    keys_.push_back(Key::scan(kBackTab.plain));
    return;
  }
  // Alt with a character (not AltGr, which is Ctrl and Alt together and
  // types the character itself), as the terminal's ESC and that character.
  if (stroke.alt && !stroke.ctrl && c < 0x80) {
    if (const std::uint8_t alt = alt_scan_code(static_cast<std::uint8_t>(c)); alt != 0) {
      keys_.push_back(Key::scan(alt));
      return;
    }
  }
  if (c < 0x80) {
    keys_.push_back(Key::code(static_cast<std::uint8_t>(c == 0x7F ? 0x08 : c)));
  } else if (const auto code = pc_code_of(c)) {
    keys_.push_back(Key::code(*code));
  }
}

void KeyDecoder::settle() {
  if (state_ == State::escape) keys_.push_back(Key::code(kEsc));
  state_ = State::ground;
  params_.clear();
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::escape;
  } else if (byte == 0x7F) {
    keys_.push_back(Key::code(0x08));  // the Backspace key, as the PC gives it
  } else if (utf8_ && byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::utf8;
    utf8_left_ = byte >= 0xF0 ? 3 : (byte >= 0xE0 ? 2 : 1);
    code_point_ = byte & (byte >= 0xF0 ? 0x07 : (byte >= 0xE0 ? 0x0F : 0x1F));
  } else if (utf8_ && byte >= 0x80) {
    // A stray continuation or invalid lead byte: no key.
  } else {
    keys_.push_back(Key::code(byte));
  }
}

void KeyDecoder::escape(std::uint8_t byte) {
  if (byte == '[') {
    state_ = State::csi;
    params_.clear();
    return;
  }
  if (byte == 'O') {
    state_ = State::ss3;
    return;
  }
  state_ = State::ground;
  if (const std::uint8_t alt = alt_scan_code(byte); alt != 0) {
    keys_.push_back(Key::scan(alt));
    return;
  }
  // ESC followed by something that is no sequence: ESC, then that byte.
  keys_.push_back(Key::code(kEsc));
  ground(byte);
}

void KeyDecoder::csi(std::uint8_t byte) {
  if (params_.empty() && byte == '[') {
    state_ = State::csi_bracket;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    params_.push_back(static_cast<char>(byte));
    if (params_.size() > kMaxParams) {
      state_ = State::ground;
      params_.clear();
    }
    return;
  }
  state_ = State::ground;
  if (byte >= 0x40 && byte <= 0x7E) finish_csi(byte);
  params_.clear();
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  // Parameters "n;m": the key number and the modifier.
  int number = 1;
  int modifier = 1;
  if (!params_.empty()) {
    if (params_.find_first_not_of("0123456789;") != std::string::npos) return;  // no key of ours
    const std::size_t semi = params_.find(';');
    const std::string first = params_.substr(0, semi);
    if (!first.empty()) number = std::atoi(first.c_str());
    if (semi != std::string::npos) modifier = std::atoi(params_.c_str() + semi + 1);
  }
  const ScanCodes* key = final_byte == '~' ? tilde_key(number) : letter_key(final_byte);
  if (key != nullptr) keys_.push_back(with_modifier(*key, modifier));
}

void KeyDecoder::ss3(std::uint8_t byte) {
  state_ = State::ground;
  if (const ScanCodes* key = letter_key(byte)) keys_.push_back(Key::scan(key->plain));
}

void KeyDecoder::utf8_continue(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::ground;
    ground(byte);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::ground;
  if (const auto code = pc_code_of(code_point_)) keys_.push_back(Key::code(*code));
}

}  // namespace runtime
