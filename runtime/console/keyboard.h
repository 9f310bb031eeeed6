// The key poll: keys from the terminal (decoded from what it sends) or, when
// standard input is redirected, its bytes one per poll.
//
// The program polls millions of times; a poll that finds nothing must cost
// next to nothing. So the terminal is only looked at when a little time has
// passed since the last look (the clock is read without a system call), and
// redirected input is not looked at again once it has ended.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "runtime/console/key_decoder.h"

namespace runtime {

class Keyboard {
 public:
  static constexpr std::int64_t kLookIntervalMicroseconds = 2'000;
  static constexpr std::size_t kInputBufferBytes = 4096;

  Keyboard(host::Host& host, bool redirected, bool utf8)
      : host_(host), redirected_(redirected), strokes_(host.keyboard_gives_strokes()), decoder_(utf8) {}

  // Never waits, but for the rest of a key sequence once the program
  // waits for its input anyway (wait_for_sequence_tails). `now_us` is the
  // clock's reading, wanted only when needs_clock() says so.
  Key poll(std::int64_t now_us) {
    if (nothing_until(now_us)) return {};  // the common case, kept inline
    return redirected_ ? poll_redirected(now_us) : poll_terminal(now_us);
  }
  // Whether a poll at `now_us` finds nothing without looking: a terminal
  // between two looks at it, with nothing decoded and no sequence begun.
  bool nothing_until(std::int64_t now_us) const {
    return !redirected_ && looked_ && now_us - last_look_us_ < kLookIntervalMicroseconds && !decoder_.has_key() &&
           !decoder_.unfinished();
  }
  bool needs_clock() const { return !redirected_ || (input_pos_ >= input_len_ && !input_ended_); }
  // Whether the terminal sent the start of a sequence whose rest, or a
  // lone ESC, only time can tell: until then each poll wants a fresh
  // reading of the clock.
  bool undecided() const { return !redirected_ && !decoder_.has_key() && decoder_.unfinished(); }
  // From now on the program waits for its input: a poll that holds an
  // undecided sequence waits for its rest, at most the escape wait, rather
  // than leaving it to the polls after the next wait for input.
  void wait_for_sequence_tails() { tails_waited_for_ = true; }
  // The key wait of the error prompt: typed-ahead keys are thrown away, then
  // one key is waited for and taken whole. False when a stop signal ended
  // the wait instead.
  bool wait_for_key();

  bool input_ended() const { return input_ended_; }

 private:
  Key poll_terminal(std::int64_t now);
  Key poll_redirected(std::int64_t now);
  void read_terminal(std::int64_t now_us);
  void wait_for_tail(std::int64_t now_us);

  host::Host& host_;
  bool redirected_;
  bool strokes_;  // the host gives keystrokes, not bytes
  KeyDecoder decoder_;
  std::int64_t last_look_us_ = 0;
  bool looked_ = false;
  bool tails_waited_for_ = false;
  // Redirected input.
  std::string input_ = std::string(kInputBufferBytes, '\0');
  std::size_t input_pos_ = 0;
  std::size_t input_len_ = 0;
  bool input_ended_ = false;
};

}  // namespace runtime
