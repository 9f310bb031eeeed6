// The room all string values and open channels share.
#pragma once

#include <cstddef>

namespace runtime {

class Errors;

// About 60,000 bytes, as the program has always had.
inline constexpr std::size_t kStringAreaBytes = 60000;
// The most bytes one string value holds.
inline constexpr std::size_t kMaxStringLength = 32767;
// The most intermediate values alive at once.
inline constexpr int kMaxIntermediates = 20;

// Room a value of n bytes takes: n rounded up to even, plus its 2-byte count.
constexpr std::size_t string_cost(std::size_t n) { return n == 0 ? 0 : ((n + 1) & ~std::size_t{1}) + 2; }

class StringArea {
 public:
  StringArea(Errors& errors, std::size_t capacity = kStringAreaBytes) : errors_(errors), capacity_(capacity) {}
  StringArea(const StringArea&) = delete;
  StringArea& operator=(const StringArea&) = delete;

  // Takes `bytes` of room, or raises 14 "Out of string space". Every new
  // value comes this way: kept inline, the refusal out of line.
  void take(std::size_t bytes) {
    if (!try_take(bytes)) raise_out_of_string_space();
  }
  // Takes room for something other than a string (a channel record); false
  // when it does not fit, so the caller can raise its own error.
  bool try_take(std::size_t bytes) {
    if (!has_room(bytes)) return false;
    used_ += bytes;
    return true;
  }
  // The room rule: whether `bytes` more fit beside everything alive.
  bool has_room(std::size_t bytes) const { return bytes <= free_room(); }
  std::size_t free_room() const { return capacity_ - used_; }
  void give_back(std::size_t bytes) { used_ -= bytes; }

  // Intermediate values: at most 20 alive, 16 "String formula too complex".
  void add_intermediate() {
    if (intermediates_ >= kMaxIntermediates) raise_too_complex();
    ++intermediates_;
  }
  void drop_intermediate() {
    if (intermediates_ > 0) --intermediates_;
  }
  void release_intermediates() { intermediates_ = 0; }

  std::size_t used() const { return used_; }
  std::size_t capacity() const { return capacity_; }
  int intermediates() const { return intermediates_; }
  Errors& errors() { return errors_; }

 private:
  [[noreturn]] void raise_out_of_string_space();
  [[noreturn]] void raise_too_complex();

  Errors& errors_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int intermediates_ = 0;
};

}  // namespace runtime
