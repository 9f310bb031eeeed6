// How the console's operations share the clock: it is read only every
// Console::kCallsPerClockReading-th time an operation wants it (sooner
// after a wait for input), and the terminal is brought up to date when a
// reading says it is time.
#pragma once

#include <cstdint>
#include <limits>

namespace runtime {

struct ClockCount {
  // The terminal is brought up to date at most this often while the
  // program runs (some thirty times a second), and always when the truth
  // must show.
  static constexpr std::int64_t kDrawingIntervalMicroseconds = 30'000;
  static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;

  int calls_to_reading = 0;  // wants left until the clock is read again
  // From a poll that found nothing until the next reading: no poll can
  // find a key before it, and no drawing is due (see Console::poll_key).
  bool quiet = false;
  std::int64_t reading = 0;            // the last reading, in microseconds
  std::int64_t last_drawn = kLongAgo;  // the reading the terminal was last brought up to date at

  // Whether the terminal is due to be brought up to date at the last reading.
  bool drawing_due() const { return reading - last_drawn >= kDrawingIntervalMicroseconds; }
};

}  // namespace runtime
