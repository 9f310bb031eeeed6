// The PC character set: every byte code has a picture, control codes
// included (0x01 is a smiling face, 0x1B an arrow to the left). The terminal
// is given that picture, never the byte itself, so no shown text can ever
// act as a control sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime {

// The Unicode character the PC shows for `byte`.
char32_t glyph_code_point(std::uint8_t byte);

// What the terminal is sent for `byte`: the glyph in UTF-8, or a plain
// printable ASCII stand-in for terminals that do not take UTF-8.
std::string_view glyph_bytes(std::uint8_t byte, bool utf8);

// The PC code of a character typed on a UTF-8 terminal (é gives 0x82), or
// nothing when the PC character set lacks it.
std::optional<std::uint8_t> pc_code_of(char32_t code_point);

}  // namespace runtime
