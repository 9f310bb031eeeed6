// The program's numbers: single-precision variables whose sums are formed
// with a 64-bit mantissa (long double on x86-64) and rounded when stored,
// and double-precision ones where a count must stay exact past 2^24.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/errors/call_site.h"

namespace runtime {

class Errors;

using Single = float;
using Double = double;
using Extended = long double;
using Integer = std::int16_t;

enum class Order { less, equal, greater };

// The exact value of a 16-bit integer.
constexpr Single to_single(Integer i) { return static_cast<Single>(i); }

// Exact comparison; -0 equals +0.
constexpr Order compare_singles(Single x, Single y) {
  return x < y ? Order::less : (x > y ? Order::greater : Order::equal);
}
constexpr Order compare_doubles(Double x, Double y) {
  return x < y ? Order::less : (x > y ? Order::greater : Order::equal);
}

class Numbers {
 public:
  explicit Numbers(Errors& errors) : errors_(errors) {}

  // Rounds half to even; 6 "Overflow" outside -32768..32767 or for NaN.
  Integer to_integer(Extended x, CallSite site = CallSite::here()) {
    // Positions and counts are whole numbers well inside the range nearly
    // always: those need no rounding.
    if (x >= -32768.0L && x <= 32767.0L) {
      // Cut through a double: a whole number in this range is exact there,
      // and the cut needs no change of the unit's rounding mode.
      const auto whole = static_cast<Integer>(static_cast<int>(static_cast<double>(x)));
      if (static_cast<Extended>(whole) == x) return whole;
    }
    return round_to_integer(x, site);
  }
  // Stores an extended result in a single: 6 "Overflow" when it is too
  // large or not a number.
  Single store(Extended x, CallSite site = CallSite::here()) {
    // From halfway between the largest single and 2^128 on, rounding gives
    // infinity: that is an overflow. NaN fails both tests.
    constexpr Extended kOverflowFrom = (2.0L - 0x1p-24L) * 0x1p127L;
    if (std::fabs(x) < kOverflowFrom) return static_cast<Single>(x);
    raise_overflow(site);
  }
  // a + b and a - b as the extended unit forms them, stored in a single.
  Single add(Single a, Single b, CallSite site = CallSite::here()) {
    if (const Single sum = a + b; sum_is_exact(a, b, sum)) return sum;
    return store(Extended{a} + b, site);
  }
  // The same in double precision: exact for whole numbers up to 2^53.
  Double add(Double a, Double b, CallSite site = CallSite::here()) {
    if (const Double sum = a + b; sum_is_exact(a, b, sum)) return sum;
    const Extended sum = Extended{a} + b;
    if (std::fabs(sum) <= static_cast<Extended>(std::numeric_limits<Double>::max())) return static_cast<Double>(sum);
    raise_overflow(site);
  }
  // add (a, 1) for a count, in a caller's own loop. From 1 on, the extended
  // sum a + 1 is exact (no bit of it lies below a's last or 1's), so add
  // rounds it to a double once, as the double sum does.
  Double count_up(Double a, CallSite site = CallSite::here()) {
    return a >= 1 && a <= std::numeric_limits<Double>::max() ? a + 1 : add(a, 1, site);
  }

  // The integer of the extended sum a + b, or of a - b, as to_integer.
  Integer to_integer_of_sum(Single a, Single b, CallSite site = CallSite::here()) {
    if (const Single sum = a + b; sum_is_exact(a, b, sum)) return to_integer(sum, site);
    return to_integer(Extended{a} + b, site);
  }
  Integer to_integer_of_difference(Single a, Single b, CallSite site = CallSite::here()) {
    return to_integer_of_sum(a, -b, site);
  }
  // A single's own value as to_integer.
  Integer to_integer(Single x, CallSite site = CallSite::here()) {
    if (x >= -32768.0f && x <= 32767.0f) {
      const auto whole = static_cast<Integer>(static_cast<int>(x));
      if (static_cast<Single>(whole) == x) return whole;
    }
    return round_to_integer(x, site);
  }

 private:
  // The sum of two singles is exact in a single when the rounding left
  // nothing out (the classic two-sum error term is zero). Then it is the
  // extended sum too, and the extended unit's one rounding, to a single or
  // to an integer, gives the same as the single's. Anything else (a sum
  // that is not exact, or infinite: the error term is then not a number)
  // goes the extended way.
  template <class Number>
  static bool sum_is_exact(Number a, Number b, Number sum) {
    const Number b_part = sum - a;
    const Number a_part = sum - b_part;
    return (a - a_part) + (b - b_part) == 0;
  }
  Integer round_to_integer(Extended x, CallSite site);
  [[noreturn]] void raise_overflow(CallSite site);

  Errors& errors_;
};

}  // namespace runtime
