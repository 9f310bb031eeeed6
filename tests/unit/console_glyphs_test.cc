// The PC character set on the terminal: a glyph for every byte, printable
// in both forms, and typed characters taken back to their PC codes.
#include <gtest/gtest.h>

#include "runtime/console/glyphs.h"

namespace {

using runtime::glyph_bytes;
using runtime::glyph_code_point;
using runtime::pc_code_of;

TEST(Glyphs, KnownCodes) {
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x41, U'A'},
      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [byte, code_point] : cases) EXPECT_EQ(glyph_code_point(byte), code_point) << int{byte};
  EXPECT_EQ(glyph_bytes(0x01, true), "\u263A");
  EXPECT_EQ(glyph_bytes(0xB0, false), "#");
  EXPECT_EQ(glyph_bytes(0x82, false), "e");
}

TEST(Glyphs, NoByteEverBecomesAControlByte) {
  for (int b = 0; b < 256; ++b) {
    for (const bool utf8 : {true, false}) {
      const std::string_view g = glyph_bytes(static_cast<std::uint8_t>(b), utf8);
      ASSERT_FALSE(g.empty()) << b;
      if (!utf8) {
        EXPECT_EQ(g.size(), 1u) << b;
      }
      for (char c : g) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b << (utf8 ? " utf8" : " ascii");
        if (!utf8) {
          EXPECT_LT(u, 0x80) << b;
        }
      }
    }
  }
}

TEST(Glyphs, TypedCharactersBackToPcCodes) {
  for (int b = 0x80; b < 256; ++b) {
    EXPECT_EQ(pc_code_of(glyph_code_point(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(pc_code_of(U'q'), 'q');
  EXPECT_EQ(pc_code_of(U'\u20AC'), std::nullopt);  // no euro sign on the PC
}

}  // namespace
