// Pictures: the numbers in their fields, the field kinds, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console/picture.h"
#include "runtime/console/shown_picture.h"

namespace {

using runtime::format_number;
using runtime::format_picture;
using runtime::PictureOutput;

struct NumberCase {
  float value;
  int digits;
  const char* shown;
};

TEST(PictureNumber, PlainFieldRightAlignedRoundedHalfAwayFromZero) {
  const NumberCase cases[] = {
      {1.0f, 11, "          1"},
      {12345.0f, 11, "      12345"},
      {16777216.0f, 11, "   16777216"},
      {16777215.0f, 8, "16777215"},
      {2.5f, 11, "          3"},
      {0.5f, 3, "  1"},
      {99.5f, 3, "100"},
      {-2.5f, 3, " -3"},
      {0.4f, 11, "          0"},
      {-0.4f, 3, " -0"},
      {-7.0f, 11, "         -7"},
      {0.0f, 2, " 0"},
      {-0.0f, 1, "0"},
      {1.49999988f, 2, " 1"},
      {123456792.0f, 9, "123456792"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(format_number(c.value, c.digits), c.shown) << c.value;
}

TEST(PictureNumber, TooWideShowsPercentThenTheDigitsOrAnExponentialForm) {
  const NumberCase cases[] = {
      {123456782336.0f, 11, "%123456782336"},   // twelve digits: one short
      {-12345.0f, 5, "%-12345"},                // the sign is one more
      {99999.0f, 1, "%99999"},                  // four short: still all digits
      {999999.0f, 1, "%9.99999E+05"},           // five short: exponential
      {-1234567.0f, 1, "%-1.234567E+06"},
      {1e15f, 11, "%999999986991104"},         // the single nearest 1E+15, exactly
      {1e16f, 11, "%1E+16"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(format_number(c.value, c.digits), c.shown) << c.value;
}

PictureOutput with_number(const char* picture, float value) { return format_picture(picture, value); }
PictureOutput with_text(const char* picture, const char* text) { return format_picture(picture, std::string_view(text)); }

struct LayoutCase {
  const char* picture;
  float value;
  const char* shown;
};

TEST(PictureLayout, NumericFieldKinds) {
  const LayoutCase cases[] = {
      {"########### triangles processed.", 1.0f, "          1 triangles processed."},
      {"###########", 7.0f, "          7"},
      {"##.##", 3.14159f, " 3.14"},
      {"#.#", 0.25f, "0.3"},         // 16 digits of 0.25 round up at the cut
      {".##", 0.5f, ".50"},          // no room for the 0
      {"##.##", -0.5f, "-0.50"},
      {"#,###", 1234.0f, "1,234"},
      {"##,###", 123.0f, "   123"},
      {"+###", 12.0f, " +12"},
      {"+###", -12.0f, " -12"},
      {"###+", 12.0f, " 12+"},
      {"###-", -12.0f, " 12-"},
      {"###-", 12.0f, " 12 "},
      {"$$###", 42.0f, "  $42"},
      {"**###", 42.0f, "***42"},
      {"**$##", 42.0f, "**$42"},
      {"##.##^^^^", 234.56f, " 2.35E+02"},
      {"+#.##^^^^^", -0.00125f, "-1.25E-003"},
      {"Total: ### items", 5.0f, "Total:   5 items"},
      {"a##b ##c", 5.0f, "a 5b "},   // stops at the second field
      {"_#: ##", 5.0f, "#:  5"},     // "_" shows the next byte as it stands
      {"ss$*## ", 5.0f, "ss$* 5 "},  // single $ and * and doubled s are literal
      {"-##", 5.0f, "- 5"},
  };
  for (const LayoutCase& c : cases) {
    const PictureOutput out = with_number(c.picture, c.value);
    EXPECT_EQ(out.shown, c.shown) << c.picture;
    EXPECT_EQ(out.error, 0) << c.picture;
  }
}

TEST(PictureLayout, TextFields) {
  EXPECT_EQ(with_text("[!]", "hello").shown, "[h]");
  EXPECT_EQ(with_text("[&]", "hello").shown, "[hello]");
  EXPECT_EQ(with_text("[\\  \\]", "hello").shown, "[hell]");
  EXPECT_EQ(with_text("[\\  \\]", "hi").shown, "[hi  ]");
  EXPECT_EQ(with_text("[\\\\]", "hello").shown, "[he]");
}

struct ErrorCase {
  const char* what;
  PictureOutput out;
  std::string shown_first;
  int error;
};

TEST(PictureErrors, IllegalFunctionCallAndTypeMismatch) {
  const ErrorCase cases[] = {
      {"empty picture", with_number("", 1.0f), "", 5},
      {"no field: shown whole, then the error", with_number("no field here.", 1.0f), "no field here.", 5},
      {"a last byte that only begins a field is literal", with_number("cost $", 1.0f), "cost $", 5},
      {"a lone backslash is literal", with_number("a\\b", 1.0f), "a\\b", 5},
      {"a final _ is literal", with_number("x_", 1.0f), "x_", 5},
      {"24 positions are allowed", with_number("########################", 1.0f), std::string(23, ' ') + "1", 0},
      {"25 positions are not", with_number("n=#########################", 1.0f), "n=", 5},
      {"a text for a numeric field", with_text("n=###", "x"), "n=", 13},
      {"a number for a text field", with_number("t=&", 1.0f), "t=", 13},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(c.out.shown, c.shown_first) << c.what;
    EXPECT_EQ(c.out.error, c.error) << c.what;
  }
}

// A count that grows by one is shown by stepping the digits already shown:
// it must give what formatting it anew gives, across every carry, when the
// number outgrows its field, and when other values come in between.
TEST(ShownPicture, SteppedCountsAreFormattedCounts) {
  runtime::ShownPicture shown;
  const auto check = [&](std::string_view picture, float value) {
    const PictureOutput fresh = format_picture(picture, value);
    EXPECT_EQ(shown.format(picture, value), fresh.error) << picture << " " << value;
    EXPECT_EQ(shown.bytes(), fresh.shown) << picture << " " << value;
  };
  for (int i = 0; i <= 1100; ++i) check("#### triangles processed.", static_cast<float>(i));
  for (int i = 95; i <= 1005; ++i) check("n=## and ###", static_cast<float>(i));  // "%" from 100 on
  for (const float v : {7.0f, 7.0f, 8.0f, 10.0f, 11.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.5f, 3.5f, 16777216.0f, 16777216.0f})
    check("[###########]", v);
  check("#### triangles processed.", 41.0f);  // another picture in between
  check("[###########]", 42.0f);
  check("[###########]", 43.0f);
}

}  // namespace
