// Fields read from real files: how bytes become fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/channels/channels.h"
#include "tests/support/channel_fixture.h"

namespace {

using runtime::ChannelMode;
using testing_support::ChannelRig;
using testing_support::error_of;

// Reads fields as the converter does, while end_of_input says there are
// more (at most `limit`, so that a fault cannot read for ever).
std::vector<std::string> fields_of_channel(ChannelRig& rig, int number, std::size_t limit = 100) {
  std::vector<std::string> out;
  auto& ch = rig.rt.channels;
  runtime::StringValue v;  // one variable, read into again and again
  while (ch.end_of_input(number) == 0 && out.size() < limit) {
    ch.select_input(number);
    ch.read_field(v);
    ch.end_statement();
    out.emplace_back(v.bytes());
  }
  return out;
}

std::vector<std::string> fields_of(ChannelRig& rig) { return fields_of_channel(rig, 1); }

constexpr std::size_t kManyFields = std::size_t{1} << 20;

struct FieldCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> fields;
};

const std::vector<FieldCase> kCases = {
    {"empty file", "", {}},
    {"last line without line end", "abc", {"abc"}},
    {"line end then Ctrl-Z", "abc\r\n\x1a", {"abc"}},
    {"Ctrl-Z in the middle ends for good", "ab\x1a" "cd\r\nef\r\n", {"ab"}},
    {"two commas, three trimmed fields", " a , b ,c \r\n", {"a", "b", "c"}},
    {"tab before goes, tab after stays", "\tab\t \r\n", {"ab\t"}},
    {"quoted with comma and blanks", "\"a, b \" ,x\r\n", {"a, b ", "x"}},
    {"empty line", "\r\n", {""}},
    {"a line feed alone ends a line as CR LF does", "ab\ncd\n\r\n", {"ab", "cd", ""}},
    {"LF alone then CR LF", "ab\ncd\r\nef", {"ab", "cd", "ef"}},
    {"blanks before a line feed alone", "ab  \n  cd", {"ab", "cd"}},
    {"a line feed alone after a comma ends an empty field", "a,\nb", {"a", "", "b"}},
    {"a line feed alone then Ctrl-Z", "abc\n\x1a" "def\n", {"abc"}},
    {"CR, a NUL, LF: the LF does not follow the CR", std::string("a\r\0\nb", 6), {"a", "", "b"}},
    {"two CRs and a LF", "x\r\r\n", {"x", ""}},
    {"NUL dropped", std::string("a\0b\r\n\0c", 7), {"ab", "c"}},
    {"quoted keeps CR and LF", "\"a\r\nb\"\r\nc", {"a\r\nb", "c"}},
    {"quoted to the end of the file", "\"abc", {"abc"}},
    {"byte after the closing quote starts the next field", "\"ab\"cd\r\n", {"ab", "cd"}},
    {"blanks after the closing quote", "\"ab\"   \r\nx", {"ab", "x"}},
    {"CR without LF", "a\rb\r\n", {"a", "b"}},
    {"a tab then a quote: quoted value", "\t\"ab\"cd\r\n", {"ab"}},
    {"blank-only field", "   ,x", {"", "x"}},
    {"a line feed first is an empty line", "\nab\r\n", {"", "ab"}},
    {"LF after the consumed one is an empty line", "a\r\n\nb\r\n", {"a", "", "b"}},
    {"a line feed after the closing quote ends the line", "\"ab\"  \nx\n", {"ab", "x"}},
    {"quoted keeps a line feed alone", "\"a\nb\"\nc", {"a\nb", "c"}},
    {"quoted field ended by comma", "\"q\",r", {"q", "r"}},
    {"quote inside a plain field is ordinary", "ab\"c,d", {"ab\"c", "d"}},
    {"0xFF and high bytes are ordinary", "\xff\x80 x\r\n", {"\xff\x80 x"}},
    {"long fields: high and control bytes past the first sixteen stay, the stop is found anywhere",
     "abcdefghijklmnop\xe9\x01\tq\x1b\x80rstuvwxyz0123456789ABCDEF,abcdefghijklmnopqrstuvwxyz\x7f\r\nlast",
     {"abcdefghijklmnop\xe9\x01\tq\x1b\x80rstuvwxyz0123456789ABCDEF", "abcdefghijklmnopqrstuvwxyz\x7f", "last"}},
};

TEST(FieldRead, TableOfInputs) {
  for (const FieldCase& c : kCases) {
    ChannelRig rig;
    testing_support::write_file(rig.dir / "in.txt", c.bytes);
    rig.open("in.txt", ChannelMode::input, 1);
    EXPECT_EQ(fields_of(rig), c.fields) << c.what;
  }
}

TEST(FieldRead, FieldLongerThanTheBufferIsWhole) {
  ChannelRig rig;
  const std::string big(30000, 'x');
  testing_support::write_file(rig.dir / "in.txt", "a,\r\n" + big + "  \r\nz");
  rig.open("in.txt", ChannelMode::input, 1);
  EXPECT_EQ(fields_of(rig), (std::vector<std::string>{"a", "", big, "z"}));
}

TEST(FieldRead, FieldsAcrossManyBuffers) {
  ChannelRig rig;
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 30000; ++i) {
    expected.push_back("f" + std::to_string(i));
    bytes += " " + expected.back() + (i % 3 == 0 ? "\r\n" : ",");
  }
  testing_support::write_file(rig.dir / "in.txt", bytes);
  rig.open("in.txt", ChannelMode::input, 1);
  EXPECT_EQ(fields_of_channel(rig, 1, kManyFields), expected);
}

// Short fields are taken where they lie in the read buffer; a field, its
// carriage return and the byte after it may each fall on either side of the
// buffer's end.
TEST(FieldRead, LineEndsAtTheEndOfTheReadBuffer) {
  const std::string tails[] = {"cd\r\nef\r\n", "cd\r\x1a" "ef\r\n", "cd,ef\r\n", " cd \r\nef"};
  const std::vector<std::string> expected_tails[] = {{"cd", "ef"}, {"cd"}, {"cd", "ef"}, {"cd", "ef"}};
  for (std::size_t k = 0; k < std::size(tails); ++k) {
    for (std::size_t before = runtime::kReadBufferBytes - 4; before <= runtime::kReadBufferBytes; ++before) {
      // Fields of one byte and a comma, then one of two if that is needed
      // to make up `before` bytes.
      std::string bytes;
      std::vector<std::string> expected;
      if (before % 2 == 1) {
        bytes += "bb,";
        expected.push_back("bb");
      }
      while (bytes.size() < before) {
        bytes += "a,";
        expected.push_back("a");
      }
      bytes += tails[k];
      expected.insert(expected.end(), expected_tails[k].begin(), expected_tails[k].end());
      ChannelRig rig;
      testing_support::write_file(rig.dir / "in.txt", bytes);
      rig.open("in.txt", ChannelMode::input, 1);
      EXPECT_EQ(fields_of_channel(rig, 1, kManyFields), expected) << "tail " << k << " after " << before << " bytes";
    }
  }
}

TEST(FieldRead, TrailingBlanksAfterTheLastLineAreInputPastEndOfFile) {
  ChannelRig rig;
  testing_support::write_file(rig.dir / "in.txt", "x\r\n   ");
  rig.open("in.txt", ChannelMode::input, 1);
  auto& ch = rig.rt.channels;
  ch.select_input(1);
  EXPECT_EQ(ch.read_field().bytes(), "x");
  EXPECT_EQ(ch.end_of_input(1), 0);
  EXPECT_EQ(error_of([&] { ch.read_field(); }), 62);
}

TEST(FieldRead, RawTextPastTheLongestValueIsAnIllegalFunctionCall) {
  ChannelRig rig;
  testing_support::write_file(rig.dir / "in.txt", std::string(32766, 'x') + "\r\n" + std::string(32767, 'y'));
  rig.open("in.txt", ChannelMode::input, 1);
  auto& ch = rig.rt.channels;
  ch.select_input(1);
  EXPECT_EQ(ch.read_field().length(), 32766u);
  EXPECT_EQ(error_of([&] { ch.read_field(); }), 5);
}

TEST(FieldRead, ValueThatDoesNotFitTheStringAreaIsOutOfStringSpace) {
  ChannelRig rig(runtime::RuntimeOptions{3000});
  testing_support::write_file(rig.dir / "in.txt", std::string(2000, 'x') + "\r\n" + std::string(2400, 'y'));
  rig.open("in.txt", ChannelMode::input, 1);
  auto& ch = rig.rt.channels;
  ch.select_input(1);
  EXPECT_EQ(ch.read_field().length(), 2000u);
  EXPECT_EQ(error_of([&] { ch.read_field(); }), 14);
}

TEST(FieldRead, AVariableReadIntoAgainTakesTheNewRoomBeforeGivingBackTheOld) {
  ChannelRig rig(runtime::RuntimeOptions{runtime::kChannelRecordBytes + 3000});
  testing_support::write_file(rig.dir / "in.txt",
                              "abc,de\r\n" + std::string(60, 'l') + ",f\r\n" + std::string(2000, 'x') + "\r\n" +
                                  std::string(1200, 'y') + "\r\n");
  rig.open("in.txt", ChannelMode::input, 1);
  auto& ch = rig.rt.channels;
  const auto& area = rig.rt.strings.area();
  const std::size_t base = area.used();
  runtime::StringValue v;
  ch.select_input(1);
  // Short, long (a body of its own), short again: only the latest counts.
  for (const std::string& want : {std::string("abc"), std::string("de"), std::string(60, 'l'), std::string("f")}) {
    ch.read_field(v);
    EXPECT_EQ(v.bytes(), want);
    EXPECT_EQ(area.used(), base + runtime::string_cost(want.size()));
    EXPECT_EQ(area.intermediates(), 0);
  }
  ch.read_field(v);
  EXPECT_EQ(v.length(), 2000u);
  // 1200 bytes would fit in place of the 2000, but not beside them.
  EXPECT_EQ(error_of([&] { ch.read_field(v); }), 14);
}

TEST(FieldRead, ReadErrorOfAFileIs75AndOfADevice57) {
  for (const bool device : {false, true}) {
    ChannelRig rig;
    testing_support::write_file(rig.dir / "in.txt", "abc");
    rig.host.on_is_character_device = [&](host::Handle) { return device; };
    rig.host.on_read = [](host::Handle, std::size_t) {
      return host::Result<std::size_t>{0, host::Fault::other};
    };
    rig.open("in.txt", ChannelMode::input, 1);
    EXPECT_EQ(error_of([&] { rig.rt.channels.end_of_input(1); }), device ? 57 : 75);
  }
}

}  // namespace

namespace {

TEST(FieldRead, TheRawTextMustFitNotJustTheValue) {
  // Three channels leave 318 bytes: a value of 316 bytes just fits.
  ChannelRig rig(runtime::RuntimeOptions{2 * runtime::kChannelRecordBytes + 1024});
  testing_support::write_file(rig.dir / "in.txt",
                              std::string(316, 'x') + "\r\n" + std::string(300, 'y') + std::string(17, ' ') + "\r\n");
  rig.open("in.txt", ChannelMode::input, 1);
  rig.open("in.txt", ChannelMode::input, 2);
  rig.open("in.txt", ChannelMode::input, 3);
  auto& ch = rig.rt.channels;
  ch.select_input(1);
  EXPECT_EQ(ch.read_field().length(), 316u);
  EXPECT_EQ(error_of([&] { ch.read_field(); }), 14);
}

TEST(FieldRead, KeyboardHasNoLookAheadForALineFeed) {
  // The line feed after a carriage return is not waited for; it is dropped
  // when the next field starts with it, so lines read as from a file.
  const std::vector<FieldCase> cases = {
      {"CR LF", "ab\r\ncd", {"ab", "cd"}},
      {"an empty line", "ab\r\n\r\ncd", {"ab", "", "cd"}},
      {"lines ended by LF alone", "ab\ncd\n\nef", {"ab", "cd", "", "ef"}},
      {"CR LF at the end", "ab\r\n", {"ab", ""}},
      {"blanks between CR and LF", "ab\r  \ncd", {"ab", "", "cd"}},
  };
  for (const FieldCase& c : cases) {
    ChannelRig rig;
    rig.host.stdin_bytes = c.bytes;
    rig.open("KYBD:", ChannelMode::input, 4);
    EXPECT_EQ(fields_of_channel(rig, 4), c.fields) << c.what;
  }
}

}  // namespace

// The fields read ahead where they lie, one per channel read, after a
// first field that puts the text at `shift` in the buffer; false where none
// is offered.
bool fields_ahead_at(ChannelRig& rig, std::size_t shift, std::vector<std::string>& values,
                     std::vector<std::pair<std::size_t, std::size_t>>& marks) {
  auto& ch = rig.rt.channels;
  if (shift > 0) {
    runtime::StringValue first;
    ch.select_input(1);
    ch.read_field(first);
    ch.end_statement();
  }
  runtime::FieldAhead ahead[7];
  for (;;) {
    if (ch.end_of_input(1) != 0) return !values.empty();  // (the buffer filled)
    const std::size_t n = ch.fields_ahead(1, {'<', '>'}, ahead, 7);
    if (n == 0) return !values.empty();
    for (std::size_t i = 0; i < n; ++i) {
      values.emplace_back(ahead[i].bytes());
      marks.emplace_back(ahead[i].first_opening, ahead[i].first_closing);
    }
    ch.take_fields(1, ahead[n - 1]);
  }
}

// Fields read ahead are mapped 64 bytes at a time: every field of every
// length around those steps, wherever it starts in them, must come out as
// read_field gives it, with the places of its first '<' and '>'.
TEST(FieldRead, FieldsReadAheadAreReadAsFieldByField) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += std::string(static_cast<std::size_t>(i % 19), ' ') + (i % 7 == 0 ? "\t \t" : "") +
            std::string(static_cast<std::size_t>(i % 37), i % 2 == 0 ? 'x' : ' ') + (i % 3 == 0 ? "<" : "") +
            std::to_string(i) + (i % 4 == 0 ? "> <>" : "") + (i % 5 == 0 ? "\t" : "") +
            std::string(static_cast<std::size_t>(i % 23), ' ') + (i % 11 == 0 ? std::string(70 + i % 50, 'y') : "") +
            (i % 13 == 0 ? std::string(i % 90, 'z') + "<" : "") + (i % 3 == 0 ? "," : (i % 3 == 1 ? "\r\n" : "\n"));
  }
  {
    ChannelRig rig;
    testing_support::write_file(rig.dir / "in.txt", text);
    rig.open("in.txt", ChannelMode::input, 1);
    ASSERT_EQ(fields_of_channel(rig, 1, kManyFields).size(), 300u);
  }
  for (std::size_t shift = 0; shift < 64; ++shift) {
    const std::string first = shift == 0 ? "" : std::string(shift - 1, 'f') + ",";
    ChannelRig rig;
    testing_support::write_file(rig.dir / "in.txt", first + text + "last,");
    rig.open("in.txt", ChannelMode::input, 1);
    std::vector<std::string> values;
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    ASSERT_TRUE(fields_ahead_at(rig, shift, values, marks)) << shift;
    ChannelRig plain;
    testing_support::write_file(plain.dir / "in.txt", text + "last,");
    plain.open("in.txt", ChannelMode::input, 1);
    std::vector<std::string> expected = fields_of_channel(plain, 1, kManyFields);
    EXPECT_EQ(values, expected) << shift;
    for (std::size_t i = 0; i < std::min(values.size(), expected.size()); ++i) {
      const std::string& v = values[i];
      EXPECT_EQ(std::min(marks[i].first, v.size()), std::min(v.find('<'), v.size())) << shift << ": " << v;
      EXPECT_EQ(std::min(marks[i].second, v.size()), std::min(v.find('>'), v.size())) << shift << ": " << v;
    }
  }
}

// What is not read ahead, but left to read_field: a field that starts with
// a quote, holds a control byte but a tab or a byte above 0x7F, ends the
// data, or is not whole before the data's end; and with the shortcuts off,
// nothing.
TEST(FieldRead, RarerFieldsAreNotReadAhead) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a quote after blanks", "  \"a, b\",x,"},
      {"a quote after a tab", " \t\"a\",x,"},
      {"a NUL inside", std::string("a\0b,x,", 6)},
      {"a Ctrl-Z inside", "a\x1a" "b,x,"},
      {"a Ctrl-Z after its carriage return", "a\r\x1a"},
      {"a byte above 0x7F", "caf\xe9,x,"},
      {"a control byte", "a\x01" "b,x,"},
      {"no stop before the end", "abc"},
      {"a carriage return as the last byte", "abc\r"},
      {"a NUL after a carriage return", std::string("abc\r\0x,", 7)},
  };
  for (const auto& [what, text] : cases) {
    ChannelRig rig;
    testing_support::write_file(rig.dir / "in.txt", text);
    rig.open("in.txt", ChannelMode::input, 1);
    ASSERT_EQ(rig.rt.channels.end_of_input(1), 0) << what;
    runtime::FieldAhead ahead[2];
    EXPECT_EQ(rig.rt.channels.fields_ahead(1, {'<', '>'}, ahead, 2), 0u) << what;
  }
  ChannelRig rig({.shortcuts = false});
  testing_support::write_file(rig.dir / "in.txt", "a,b,");
  rig.open("in.txt", ChannelMode::input, 1);
  ASSERT_EQ(rig.rt.channels.end_of_input(1), 0);
  runtime::FieldAhead ahead[2];
  EXPECT_EQ(rig.rt.channels.fields_ahead(1, {'<', '>'}, ahead, 2), 0u) << "shortcuts off";
}

// The byte map comes in one form per kind of processor; each must give the
// bytewise rule's bits for every byte at every place of the 64.
TEST(FieldRead, EveryFormOfTheByteMapAgrees) {
  std::vector<char> bytes(64 + runtime::kBufferSlack, 'x');
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 64; ++at) {
      bytes[at] = static_cast<char>(b);
      bytes[(at + 17) % 64] = ',';
      EXPECT_TRUE(runtime::byte_map_forms_agree(bytes.data(), '<', static_cast<char>(b))) << b << " at " << at;
      bytes[at] = 'x';
      bytes[(at + 17) % 64] = 'x';
    }
  }
}
