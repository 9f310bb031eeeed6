// Keys: what the terminal's bytes become, and how polls look at the
// keyboard and at redirected input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/key_decoder.h"
#include "runtime/console/keyboard.h"
#include "tests/support/fake_host.h"

namespace {

using runtime::Key;
using runtime::KeyDecoder;
using runtime::Keyboard;
using testing_support::FakeHost;

// The length is passed because a key can begin with a zero byte: the up arrow is the two bytes
// 0x00 0x48, which would read as empty text if taken as a C string.
std::string as_text(const Key& k) { return std::string(reinterpret_cast<const char*>(k.bytes), k.length); }

// Every key decoded from `bytes` fed at once, then settled.
std::vector<std::string> decode(std::string_view bytes, bool utf8 = true) {
  // Every byte carries time 0, so no wait can run out between them. The settle() call stands for
  // that wait ending: a lone ESC comes out as a key only then, and an unfinished sequence is
  // dropped.
  KeyDecoder d(utf8);
  // The cast keeps bytes from 0x80 up as 128 to 255 where plain char is signed.
  for (char c : bytes) d.feed(static_cast<std::uint8_t>(c), 0);
  d.settle();
  std::vector<std::string> keys;
  while (d.has_key()) keys.push_back(as_text(d.take()));
  return keys;
}

// Builds the PC's two-byte form of a key without a character: a zero byte, then the scan code. The
// zero is given by count, since a "\0" literal would make an empty string.
std::string scan(int code) { return std::string(1, '\0') + static_cast<char>(code); }

// One row of the table: terminal bytes in, the keys expected in order. An empty list means the
// bytes are used up without giving a key.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(KeyDecoder, TranslatesTerminalSequencesIntoPcKeys) {
  // Modifiers select another code, not an extra key: "\x1b[D" is 0x4B, while "\x1b[1;5D" (Ctrl) is
  // 0x73. An unknown sequence is swallowed to its final letter, so in "\x1b[Eq" only the q is
  // left. A character of several UTF-8 bytes becomes one byte, 0xC3 0xA9 giving 0x82.
  const DecodeCase cases[] = {
      {"plain letters", "ab", {"a", "b"}},
      {"ESC alone", "\x1b", {"\x1b"}},
      {"Ctrl-C is a key", "\x03", {"\x03"}},
      {"Enter", "\r", {"\r"}},
      {"Backspace", "\x7f", {"\x08"}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {scan(0x48), scan(0x50), scan(0x4D), scan(0x4B)}},
      {"arrows in application mode", "\x1bOA\x1bOD", {scan(0x48), scan(0x4B)}},
      {"Home and End", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", {scan(0x47), scan(0x4F), scan(0x47), scan(0x4F), scan(0x47)}},
      {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {scan(0x52), scan(0x53), scan(0x49), scan(0x51)}},
      {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {scan(0x3B), scan(0x3C), scan(0x3D), scan(0x3E)}},
      {"F5 to F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {scan(0x3F), scan(0x40), scan(0x41), scan(0x42), scan(0x43), scan(0x44)}},
      {"F1 of the Linux console", "\x1b[[A", {scan(0x3B)}},
      {"modified keys", "\x1b[1;5D\x1b[1;2P\x1b[15;3~", {scan(0x73), scan(0x54), scan(0x6C)}},
      {"Alt with a letter", "\x1bx", {scan(0x2D)}},
      {"ESC twice", "\x1b\x1b", {"\x1b", "\x1b"}},
      {"ESC then a control byte", "\x1b\r", {"\x1b", "\r"}},
      {"unknown sequences give nothing", "\x1b[200~\x1b[99~\x1b[?1;2c", {}},
      {"a key after an unknown sequence", "\x1b[Eq", {"q"}},
      {"Shift-Tab", "\x1b[Z", {scan(0x0F)}},
      {"UTF-8 back to the PC code", "\xc3\xa9\xe2\x96\x91", {"\x82", "\xb0"}},
      {"UTF-8 the PC lacks", "\xe2\x82\xac", {}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
  // Without UTF-8 a high byte passes through unchanged. With it, 0xE9 would be the first byte of a
  // longer character.
  EXPECT_EQ(decode("\xe9", false), std::vector<std::string>{"\xe9"});
}

// A console that reports keystrokes gives the same keys as a terminal's
// sequences for those keystrokes.
TEST(KeyDecoder, KeystrokesGiveTheKeysOfTheTerminalsSequences) {
  struct StrokeCase {
    const char* what;
    host::KeyStroke stroke;
    std::string sequence;  // what a terminal sends for it
  };
  auto key = [](std::uint8_t scan_code, char32_t character = 0) { return host::KeyStroke{scan_code, character}; };
  // Takes the stroke by value, so each row gets its own modified copy.
  auto with = [](host::KeyStroke s, bool shift, bool ctrl, bool alt) {
    s.shift = shift;
    s.ctrl = ctrl;
    s.alt = alt;
    return s;
  };
  // No key codes are written here. Each stroke is checked against what decode() gives for the
  // sequence beside it, so the expected codes rest on the table of the test above.
  const StrokeCase cases[] = {
      {"a letter", key(0x1E, U'a'), "a"},
      {"ESC", key(0x01, 0x1B), "\x1b"},
      {"Ctrl-C", with(key(0x2E, 0x03), false, true, false), "\x03"},
      {"Enter", key(0x1C, U'\r'), "\r"},
      {"Backspace", key(0x0E, 0x08), "\x7f"},
      {"an arrow", key(0x48), "\x1b[A"},
      {"Ctrl with an arrow", with(key(0x4B), false, true, false), "\x1b[1;5D"},
      {"Home", key(0x47), "\x1b[H"},
      {"Delete", key(0x53), "\x1b[3~"},
      {"F1", key(0x3B), "\x1bOP"},
      {"Shift-F1", with(key(0x3B), true, false, false), "\x1b[1;2P"},
      {"Alt-F5", with(key(0x3F), false, false, true), "\x1b[15;3~"},
      {"F11", key(0x57), "\x1b[23~"},
      {"Ctrl-F12", with(key(0x58), false, true, false), "\x1b[24;5~"},
      {"Alt with a letter", with(key(0x2D, U'x'), false, false, true), "\x1bx"},
      {"Shift-Tab", with(key(0x0F, 0x09), true, false, false), "\x1b[Z"},
      {"a character of the PC set", key(0x00, U'\u00e9'), "\u00e9"},
      {"a character the PC set lacks", key(0x00, U'\u20ac'), "\u20ac"},
      {"a modifier key alone", with(key(0x2A), true, false, false), ""},
  };
  for (const StrokeCase& c : cases) {
    // A fresh decoder for each row, so that nothing held back by one stroke reaches the next.
    // There is no settle() here: a stroke must give its key at once, ESC too.
    KeyDecoder d(true);
    d.feed_stroke(c.stroke);
    std::vector<std::string> keys;
    while (d.has_key()) keys.push_back(as_text(d.take()));
    // Both lists are empty for a modifier key alone and for U+20AC, which the PC set lacks.
    EXPECT_EQ(keys, decode(c.sequence)) << c.what;
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsNeverEsc) {
  KeyDecoder d(true);
  // The ESC is held, neither a key nor forgotten: has_key() is false while unfinished() is true.
  // The two later bytes, 10 ms apart, complete it as an up arrow.
  d.feed(0x1b, 0);
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.unfinished());
  d.feed('[', 10'000);
  d.feed('A', 20'000);
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(as_text(d.take()), scan(0x48));
  // An unfinished sequence that times out is dropped, not taken for ESC.
  d.feed(0x1b, 30'000);
  d.feed('[', 30'000);
  d.settle();
  EXPECT_FALSE(d.has_key());
}

// Counts the looks at the keyboard and at standard input.
class CountingHost : public FakeHost {
 public:
  int keyboard_reads = 0;
  int stdin_reads = 0;
  // Counts the call even when it brings no bytes, then leaves the answer to FakeHost. The polling
  // tests rely on this to tell a poll that looked from one that did not.
  std::size_t read_keyboard(char* buffer, std::size_t count) override {
    ++keyboard_reads;
    return FakeHost::read_keyboard(buffer, count);
  }
  host::Result<std::size_t> read_stdin(char* buffer, std::size_t count, bool* at_end) override {
    ++stdin_reads;
    return FakeHost::read_stdin(buffer, count, at_end);
  }
};

std::string poll_text(Keyboard& k, FakeHost& host) {
  const auto key = k.poll(host.now_microseconds());
  return key ? as_text(key) : std::string("<none>");
}

TEST(KeyboardPoll, TerminalKeysTypedAheadComeOnePerPoll) {
  CountingHost host;
  host.clock_us = 0;
  host.keyboard = "a\x1bOP";
  Keyboard k(host, false, true);
  EXPECT_EQ(poll_text(k, host), "a");
  EXPECT_EQ(poll_text(k, host), scan(0x3B));
  EXPECT_EQ(poll_text(k, host), "<none>");
}

TEST(KeyboardPoll, PollsThatFindNothingLookOnlyNowAndThen) {
  CountingHost host;
  host.clock_us = 0;
  Keyboard k(host, false, true);
  // The clock stands still, so all 1000 polls fall within one look interval and only the first
  // reads the keyboard.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(poll_text(k, host), "<none>");
  EXPECT_EQ(host.keyboard_reads, 1);
  host.keyboard = "z";
  EXPECT_EQ(poll_text(k, host), "<none>");  // not looked at yet
  *host.clock_us += Keyboard::kLookIntervalMicroseconds;
  EXPECT_EQ(poll_text(k, host), "z");
  EXPECT_EQ(host.keyboard_reads, 2);
}

TEST(KeyboardPoll, EscAloneIsAKeyOnceNothingFollowedIt) {
  CountingHost host;
  host.clock_us = 0;
  host.keyboard = "\x1b";
  Keyboard k(host, false, true);
  EXPECT_EQ(poll_text(k, host), "<none>");
  *host.clock_us += KeyDecoder::kEscapeWaitMicroseconds / 2;
  // Half the wait has passed, so the ESC may still start a sequence. The next step brings the
  // total to one and a half waits, and it becomes a key.
  EXPECT_EQ(poll_text(k, host), "<none>");
  *host.clock_us += KeyDecoder::kEscapeWaitMicroseconds;
  EXPECT_EQ(poll_text(k, host), "\x1b");
}

TEST(KeyboardPoll, ArrowArrivingInPiecesIsAnArrow) {
  CountingHost host;
  host.clock_us = 0;
  host.keyboard = "\x1b";
  Keyboard k(host, false, true);
  EXPECT_EQ(poll_text(k, host), "<none>");
  // The rest of the sequence arrives one look interval later and must join the ESC held from the
  // first poll, giving a single left arrow.
  host.keyboard = "[D";
  *host.clock_us += Keyboard::kLookIntervalMicroseconds;
  EXPECT_EQ(poll_text(k, host), scan(0x4B));
}

TEST(KeyboardPoll, RedirectedInputOneBytePerPollThenEmptyForEver) {
  CountingHost host;
  host.clock_us = 0;
  host.stdin_bytes = std::string("\x1b[A", 3);
  Keyboard k(host, true, true);
  EXPECT_EQ(poll_text(k, host), "\x1b");  // bytes as they are: no decoding
  EXPECT_EQ(poll_text(k, host), "[");
  EXPECT_EQ(poll_text(k, host), "A");
  // Each round moves the clock ten look intervals on, so a poll that still looked would show in
  // stdin_reads. Once the end has been met, no further read is made.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(poll_text(k, host), "<none>");
    *host.clock_us += 10 * Keyboard::kLookIntervalMicroseconds;
  }
  EXPECT_TRUE(k.input_ended());
  EXPECT_EQ(host.stdin_reads, 2);  // one fill, one look that met the end
}

TEST(KeyboardPoll, RedirectedPipeWithNothingYetIsEmptyAtOnce) {
  CountingHost host;
  host.clock_us = 0;
  // An empty read now means "nothing yet", not the end, so later bytes must still be found.
  host.stdin_ends = false;
  Keyboard k(host, true, true);
  EXPECT_EQ(poll_text(k, host), "<none>");
  EXPECT_EQ(poll_text(k, host), "<none>");
  // The second poll came at the same clock time as the first and did not read again.
  EXPECT_EQ(host.stdin_reads, 1);
  host.stdin_bytes = "q";
  *host.clock_us += Keyboard::kLookIntervalMicroseconds;
  EXPECT_EQ(poll_text(k, host), "q");
  EXPECT_FALSE(k.input_ended());
}

TEST(KeyboardPoll, KeystrokesComeOnePerPoll) {
  FakeHost host;
  host.strokes_keyboard = true;
  // Each pair is a scan code and a character, 0 where the key has none.
  host.strokes = {{0x48, 0}, {0x01, 0x1B}};
  Keyboard k(host, false, true);
  EXPECT_EQ(as_text(k.poll(0)), scan(0x48));
  // ESC is known at once: a keystroke is never the start of a sequence.
  EXPECT_EQ(as_text(k.poll(0)), "\x1b");
  EXPECT_FALSE(k.poll(Keyboard::kLookIntervalMicroseconds));
}

TEST(KeyWait, DiscardsTypedAheadKeysAndTakesOneWholeKey) {
  FakeHost host;
  host.keyboard = "typed ahead";
  Keyboard k(host, false, true);
  // Typed-ahead keys are thrown away; with nothing typed after them the
  // wait ends (here: as a stop signal would end it).
  EXPECT_FALSE(k.wait_for_key());
  EXPECT_TRUE(host.keyboard.empty());
  // One wait was made, so none of the eleven waiting characters was taken as the answer.
  EXPECT_EQ(host.key_waits, 1);
}

}  // namespace
