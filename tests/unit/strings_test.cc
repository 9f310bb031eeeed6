// String values, the string area and every string operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "convert/source_files.h"
#include "runtime/errors/errors.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/strings.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_to_end.h"

namespace {

using runtime::Integer;
using runtime::Order;
using runtime::StringValue;
using testing_support::FakeHost;
using testing_support::error_of;

class StringsTest : public ::testing::Test {
 protected:
  FakeHost host;
  runtime::Errors errors{host};
  runtime::StringArea area{errors};
  runtime::Strings s{errors, area};
  runtime::Numbers numbers{errors};

  void SetUp() override { errors.set_console_flags(true, true); }

  StringValue v(std::string_view bytes) { return StringValue::make(area, bytes, false); }
  static StringValue lit(std::string_view bytes) { return StringValue::literal(bytes); }

};

TEST_F(StringsTest, CommandTail) {
  struct Case {
    std::vector<std::string> args;
    std::string_view expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"   "}, ""},
      {{" \t"}, "\t"},
      {{" scenes.pov  "}, "SCENES.POV  "},
      {{"scene", "other"}, "SCENE OTHER"},
      {{"a\xe4\xff"}, "A\xe4\xff"},
      {{"ab\rcd"}, "AB"},
      {{std::string("ab\0cd", 5)}, "AB"},
      {{"c:\\dir.v2\\scene.pov"}, "C:\\DIR.V2\\SCENE.POV"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.command_tail(c.args).bytes(), c.expected);
  // Longer than the old system could pass: kept whole, not cut.
  const std::string long_name(200, 'x');
  EXPECT_EQ(s.command_tail({long_name}).length(), 200u);
}

TEST_F(StringsTest, JoinText) {
  EXPECT_EQ(s.join_text(lit("ab"), lit("cd")).bytes(), "abcd");
  EXPECT_TRUE(s.join_text(lit(""), lit("")).empty());
  EXPECT_EQ(area.used(), 0u);  // the empty result takes no room
  const std::string longest(32767, 'a');
  const StringValue full = lit(longest);
  EXPECT_EQ(s.join_text(full, lit("")).length(), 32767u);
  EXPECT_EQ(error_of([&] { s.join_text(full, lit("b")); }), 5);
}

TEST_F(StringsTest, CompareText) {
  EXPECT_EQ(s.compare_text(lit("\x1b"), s.char_from_code(27)), Order::equal);
  EXPECT_EQ(s.compare_text(lit("\x1b["), lit("\x1b")), Order::greater);
  EXPECT_EQ(s.compare_text(lit(""), lit("")), Order::equal);
  EXPECT_EQ(s.compare_text(lit("a"), lit("\x80")), Order::less);  // bytes are unsigned
  EXPECT_EQ(s.compare_text(lit("ab"), lit("abc")), Order::less);
}

TEST_F(StringsTest, CharFromCode) {
  EXPECT_EQ(s.char_from_code(0).bytes(), std::string_view("\0", 1));
  EXPECT_EQ(s.char_from_code(255).bytes(), "\xff");
  EXPECT_EQ(error_of([&] { s.char_from_code(256); }), 5);
  EXPECT_EQ(error_of([&] { s.char_from_code(-1); }), 5);
}

TEST_F(StringsTest, FindText) {
  struct Case {
    std::string_view s, t;
    Integer expected;
  };
  const Case cases[] = {
      {"abc", "", 1},          {"", "a", 0},           {"", "", 0},
      {"ab", "abc", 0},        {"a triangle {", "triangle {", 3},
      {"Triangle {", "triangle {", 0},                 {"..\\x", ".", 1},
      {"aab", "ab", 2},        {"abab", "ab", 1},      {"abc", "c", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(s.find_text(lit(c.s), lit(c.t)), c.expected) << c.s << " / " << c.t;
}

// Texts are searched eight bytes at a time: every place of the sought text
// in texts of up to three words, a near match just before it, and one
// place past the last possible start.
TEST_F(StringsTest, FindTextAtEveryPlaceOfLongerTexts) {
  for (const std::string_view t : {std::string_view("<"), std::string_view("ab"), std::string_view("triangle {")}) {
    for (std::size_t length = t.size(); length <= 24; ++length) {
      for (std::size_t at = 0; at + t.size() <= length; ++at) {
        std::string text(length, '.');
        text.replace(at, t.size(), t);
        // The first byte alone just before: a candidate that fails.
        if (at > 0 && t.size() > 1) text[at - 1] = t[0];
        EXPECT_EQ(s.find_text(lit(text), lit(t)), static_cast<Integer>(at + 1)) << text << " / " << t;
      }
      // Only the beginning of t fits at the end: absent.
      std::string cut(length, '.');
      cut.replace(length - t.size() + 1, t.size() - 1, t.substr(0, t.size() - 1));
      EXPECT_EQ(s.find_text(lit(cut), lit(t)), 0) << cut << " / " << t;
    }
  }
}

TEST_F(StringsTest, LeftPartAndPartFrom) {
  EXPECT_TRUE(s.left_part(lit("abc"), 0).empty());
  EXPECT_EQ(s.left_part(lit("abc"), 100).bytes(), "abc");
  EXPECT_EQ(s.left_part(lit("abc"), 2).bytes(), "ab");
  EXPECT_EQ(error_of([&] { s.left_part(lit("abc"), -1); }), 5);

  EXPECT_EQ(s.part_from(lit("abc"), 3, 32767).bytes(), "c");
  EXPECT_TRUE(s.part_from(lit("abc"), 4, 32767).empty());
  EXPECT_TRUE(s.part_from(lit("abc"), 2, 0).empty());
  EXPECT_EQ(s.part_from(lit("abcdef"), 2, 3).bytes(), "bcd");
  EXPECT_EQ(error_of([&] { s.part_from(lit("abc"), 0, 1); }), 5);
  EXPECT_EQ(error_of([&] { s.part_from(lit("abc"), 2, -1); }), 5);
}

TEST_F(StringsTest, UpperCaseAndTrim) {
  EXPECT_EQ(s.upper_case(lit("az AZ 09 .,\xe4\xff{")).bytes(), "AZ AZ 09 .,\xe4\xff{");
  EXPECT_TRUE(s.upper_case(lit("")).empty());
  EXPECT_EQ(s.trim_leading_blanks(lit("  \tx ")).bytes(), "\tx ");
  EXPECT_TRUE(s.trim_leading_blanks(lit("   ")).empty());
}

TEST_F(StringsTest, ValuesCopyAndMoveWithTheirRoom) {
  StringValue a = v("abc");
  EXPECT_EQ(area.used(), 6u);  // 3 rounded up to 4, plus 2
  StringValue b = a;
  EXPECT_EQ(area.used(), 12u);
  StringValue c = std::move(b);
  EXPECT_EQ(area.used(), 12u);  // taken over, not copied
  c = v("x");                   // the old value's room comes back at once
  EXPECT_EQ(area.used(), 10u);
  EXPECT_EQ(a.bytes(), "abc");
  StringValue literal = lit("constant");
  StringValue literal_copy = literal;
  EXPECT_EQ(area.used(), 10u);  // constants take no room
}

TEST(StringArea, OutOfStringSpaceExactlyAtTheLimit) {
  FakeHost host;
  runtime::Errors errors(host);
  errors.set_console_flags(true, true);
  runtime::StringArea area(errors, 1000);
  // 1000 bytes hold values whose costs add up to 1000, and no more.
  StringValue a = StringValue::make(area, std::string(498, 'a'), false);  // 500
  StringValue b = StringValue::make(area, std::string(497, 'b'), false);  // 500
  EXPECT_EQ(area.used(), 1000u);
  EXPECT_EQ(error_of([&] { StringValue c = StringValue::make(area, "c", false); }), 14);
}

TEST(StringArea, ReplacingAValueGivesItsRoomBack) {
  FakeHost host;
  runtime::Errors errors(host);
  runtime::StringArea area(errors, 2000);
  // The new value exists before the old one is replaced, so two fit, and
  // replacing over and over never runs out.
  StringValue a;
  for (int i = 0; i < 100; ++i) a = StringValue::make(area, std::string(900, 'a'));
  EXPECT_EQ(area.used(), 902u);
}

TEST(StringArea, TwentyIntermediatesAndNoMore) {
  FakeHost host;
  runtime::Errors errors(host);
  errors.set_console_flags(true, true);
  runtime::StringArea area(errors);
  runtime::Strings s(errors, area);
  std::vector<StringValue> held;
  held.reserve(21);
  for (int i = 0; i < 20; ++i) held.push_back(s.char_from_code(65));
  EXPECT_EQ(area.intermediates(), 20);
  EXPECT_EQ(error_of([&] { s.char_from_code(66); }), 16);
  // Using one as an operand releases its slot.
  s.text_length(held[0]);
  EXPECT_EQ(area.intermediates(), 19);
  StringValue stored;
  stored = s.char_from_code(67);
  EXPECT_EQ(area.intermediates(), 19);  // a stored value is no intermediate
}

TEST_F(StringsTest, ToIntegerRoundsHalfToEven) {
  struct Case {
    runtime::Extended x;
    Integer expected;
  };
  const Case cases[] = {{2.5L, 2},   {3.5L, 4},         {-2.5L, -2},        {-32768.5L, -32768},
                        {32767.4L, 32767}, {0.5L, 0}, {1.5L, 2}, {-0.0L, 0}};
  for (const Case& c : cases) EXPECT_EQ(numbers.to_integer(c.x), c.expected) << static_cast<double>(c.x);
  const runtime::Extended bad[] = {32767.5L, 40000.0L, -32769.0L, NAN, INFINITY};
  for (runtime::Extended x : bad) EXPECT_EQ(error_of([&] { numbers.to_integer(x); }), 6);
}

TEST_F(StringsTest, ToIntegerTakesTheExtendedSum) {
  // 16777216 + 1 is not a single, but the sum as computed is.
  const runtime::Single big = 16777216.0f;
  EXPECT_EQ(error_of([&] { numbers.to_integer(runtime::Extended{big} + 1); }), 6);
  const runtime::Single half = 0.5f;
  EXPECT_EQ(numbers.to_integer(runtime::Extended{half} + 2), 2);  // 2.5 to even
}

// Sums of singles are formed in the single's own arithmetic when that is
// exact; whatever it gives must be what the extended sum gives, stored or
// rounded to an integer, errors included.
TEST_F(StringsTest, SumsOfSinglesAreTheExtendedSums) {
  using runtime::Extended;
  using runtime::Single;
  const auto stored = [&](Single a, Single b) { return error_of([&] { numbers.add(a, b); }); };
  const auto whole = [&](Single a, Single b) { return error_of([&] { numbers.to_integer_of_sum(a, b); }); };
  const auto check = [&](Single a, Single b) {
    const int e_add = stored(a, b);
    const int e_store = error_of([&] { numbers.store(Extended{a} + b); });
    ASSERT_EQ(e_add, e_store) << a << " + " << b;
    if (e_add == 0) {
      const Single got = numbers.add(a, b);
      const Single want = numbers.store(Extended{a} + b);
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << a << " + " << b;
      EXPECT_EQ(got, want) << a << " + " << b;
    }
    const int e_whole = whole(a, b);
    ASSERT_EQ(e_whole, error_of([&] { numbers.to_integer(Extended{a} + b); })) << a << " + " << b;
    if (e_whole == 0) {
      EXPECT_EQ(numbers.to_integer_of_sum(a, b), numbers.to_integer(Extended{a} + b)) << a << " + " << b;
      EXPECT_EQ(numbers.to_integer_of_difference(a, -b), numbers.to_integer_of_sum(a, b)) << a << " - " << -b;
    }
  };
  const Single cases[][2] = {
      {1, 1},           {16777216.0f, 1},     {-0.0f, 0.0f},           {-0.0f, -0.0f},
      {3.5f, -0x1p-30f}, {2.5f, -0x1p-30f},   {2.5f, 0},               {32767.0f, 0.5f},
      {32766.0f, 1.5f}, {-32768.0f, -0.5f},   {-32767.0f, -1.5f},      {3.0e38f, 3.0e38f},
      {-3.4e38f, -1e38f}, {3.4028235e38f, 1.0141205e31f}, {0x1p-149f, 0x1p-149f}, {1.0f, 0x1p-149f},
      {0.1f, 0.2f},     {1e20f, -1e20f},      {4.5f, 1e-45f},          {-2.5f, 0x1p-60f},
  };
  for (const auto& c : cases) {
    check(c[0], c[1]);
    check(c[1], c[0]);
  }
  // And a spread of bit patterns: any two finite singles.
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits_a = next(), bits_b = (i % 2 == 0) ? next() : (bits_a ^ (next() & 0x0F00FFFFu));
    Single a, b;
    std::memcpy(&a, &bits_a, 4);
    std::memcpy(&b, &bits_b, 4);
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    check(a, b);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(StringsTest, SingleArithmetic) {
  runtime::Single count = 16777216.0f;
  count = numbers.add(count, 1);
  EXPECT_EQ(count, 16777216.0f);  // the count stops growing
  EXPECT_EQ(numbers.add(1.0f, 2), 3.0f);
  EXPECT_EQ(error_of([&] { numbers.add(3.0e38f, 3.0e38f); }), 6);
  EXPECT_EQ(runtime::compare_singles(-0.0f, 0.0f), Order::equal);
  EXPECT_EQ(runtime::compare_singles(4.0f, 3.0f), Order::greater);
  EXPECT_EQ(runtime::to_single(-32768), -32768.0f);
}

TEST_F(StringsTest, DoubleArithmetic) {
  runtime::Double count = 16777215;
  for (const runtime::Double expected : {16777216.0, 16777217.0, 16777218.0}) {
    count = numbers.add(count, 1);
    EXPECT_EQ(count, expected);
  }
  EXPECT_EQ(numbers.add(99999999999.0, 1), 100000000000.0);
  EXPECT_EQ(numbers.add(0x1p53 - 1, 1), 0x1p53);
  EXPECT_EQ(error_of([&] { numbers.add(1.7e308, 1.7e308); }), 6);
  EXPECT_EQ(runtime::compare_doubles(16777217.0, 16777216.0), Order::greater);
}

// A count counted up by one, in a loop of its own, is what add (count, 1)
// gives, the overflow included: exactly one more for every whole count
// below 2^53, and add's rounding, in the extended unit first, for any other
// number.
TEST_F(StringsTest, ACountUpByOneIsTheSumWithOne) {
  using runtime::Double;
  const auto check = [&](Double a) {
    const int e_add = error_of([&] { numbers.add(a, 1); });
    ASSERT_EQ(error_of([&] { numbers.count_up(a); }), e_add) << a;
    if (e_add != 0) return;
    const Double want = numbers.add(a, 1);
    const Double got = numbers.count_up(a);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << a;
  };
  for (const Double whole : {0.0, 1.0, 2.0, 16777215.0, 16777216.0, 99999999999.0, 0x1p53 - 2, 0x1p53 - 1}) {
    EXPECT_EQ(numbers.count_up(whole), whole + 1) << whole;
    check(whole);
  }
  // (2^-53 + 2^-70 + 1 rounds up as a double, but to a tie in the extended
  // unit first, which the double then rounds down.)
  for (const Double a : {-0.0, -1.0, -0.5, 0.5, 0.1, 0x1p-53 + 0x1p-70, 1.5, 0x1p-60, 1 - 0x1p-53, 1 + 0x1p-52, 0x1p53, 0x1p53 + 2,
                         0x1p60 + 0x1p8, 1e300, -1e300, 1.7976931348623157e308, 0x1p-1074,
                         std::numeric_limits<Double>::infinity(), -std::numeric_limits<Double>::infinity(),
                         std::numeric_limits<Double>::quiet_NaN()})
    check(a);
  // And a spread of bit patterns, from 1 on in the main.
  std::uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::uint64_t bits = (i % 4 == 0) ? state : (state >> 2 | 0x3FF0000000000000u);
    Double a;
    std::memcpy(&a, &bits, sizeof a);
    check(a);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(StringsTest, ErrorsReportTheCallersSite) {
  runtime::number_source_files(convert::kSourceFiles);
  errors.set_console_flags(true, true);
  const runtime::CallSite site{"convert/scene_scan.cc", 0x40, 0x9};
  EXPECT_EQ(error_of([&] { s.part_from(lit("abc"), 1, -1, site); }), 5);
  EXPECT_NE(host.stdout_bytes.find("Illegal function call in module FACETUP  at address 2040:0009"),
            std::string::npos);
}

}  // namespace

// A text taken apart at each blank in one pass must leave what the loop of
// join_text, left_part and part_from leaves: the same values, the same room
// in use and the same error where the area runs out on the way.
TEST(StringsShortcuts, PiecesReplacedInOnePassLeaveWhatTheLoopLeaves) {
  struct Outcome {
    int status = 0;
    std::string done;
    std::string text;
    std::size_t free = 0;
    bool operator==(const Outcome&) const = default;
  };
  const auto take_apart = [](const std::string& bytes, std::size_t capacity, bool shortcuts,
                             const std::string& done_before = "") {
    FakeHost host;
    runtime::Errors errors{host};
    errors.set_console_flags(true, true);
    runtime::StringArea area{errors, capacity};
    runtime::Strings s{errors, area, shortcuts};
    Outcome out;
    StringValue text = StringValue::make(area, bytes, false);
    StringValue done = done_before.empty() ? StringValue{} : StringValue::make(area, done_before, false);
    out.status = error_of([&] {
      if (s.replace_through_last(text, done, ' ', '_')) return;
      for (;;) {
        const Integer blank = s.find_text(text, StringValue::literal(" "));
        if (blank <= 0) break;
        done = s.join_text(s.join_text(done, s.left_part(text, static_cast<Integer>(blank - 1))),
                           StringValue::literal("_"));
        text = s.part_from(text, static_cast<Integer>(blank + 1), 32767);
      }
    });
    out.done = done.bytes();
    out.text = text.bytes();
    out.free = area.free_room();
    return out;
  };
  std::string long_name;
  for (int i = 0; long_name.size() < 700; ++i) long_name += "part" + std::to_string(i) + (i % 3 == 0 ? "  " : " ");
  const std::vector<std::string> texts = {"", "NOBLANK", "MY RED  BOX", " LEAD", "TRAIL  ", "   ", long_name};
  for (const std::string& t : texts) {
    const std::size_t needs = runtime::string_cost(t.size());
    for (std::size_t capacity = needs; capacity <= 6 * needs + 64; capacity += 3) {
      const Outcome quick = take_apart(t, capacity, true);
      const Outcome plain = take_apart(t, capacity, false);
      EXPECT_EQ(quick.status, plain.status) << t.size() << " in " << capacity;
      EXPECT_TRUE(quick == plain) << t.size() << " in " << capacity;
    }
    std::string replaced = t;
    std::replace(replaced.begin(), replaced.end(), ' ', '_');
    const Outcome ample = take_apart(t, 8 * needs + 64, true);
    EXPECT_EQ(ample.done + ample.text, replaced);
  }
  // Pieces joined behind what is done already pass the longest value: the
  // loop stops at that join, and the one pass must leave it to the loop.
  const std::string done_before(20000, 'd');
  const std::string past_longest = std::string(13000, 'x') + " y";
  const Outcome quick = take_apart(past_longest, 400000, true, done_before);
  const Outcome plain = take_apart(past_longest, 400000, false, done_before);
  EXPECT_NE(plain.status, 0);
  EXPECT_TRUE(quick == plain);
}
