/*
 * Finishes the conversions the header's inline paths pass on: fractions, values out of range and
 * NaN.
 */
#include "runtime/strings/numbers.h"

#include <cmath>

#include "runtime/errors/errors.h"

namespace runtime {

Integer Numbers::round_to_integer(Extended x, CallSite site) {
  OperationScope scope(errors_, site);
  if (!std::isfinite(x)) errors_.raise_error(kOverflow);
  // The runtime keeps the floating-point unit at round-to-nearest-even.
  const Extended r = std::nearbyint(x);
  // Tested after rounding: 32767.4 becomes 32767 and passes, 32767.5 goes to 32768 and overflows.
  if (r > 32767.0L || r < -32768.0L) errors_.raise_error(kOverflow);
  return static_cast<Integer>(r);
}

void Numbers::raise_overflow(CallSite site) {
  OperationScope scope(errors_, site);
  errors_.raise_error(kOverflow);
}

}  // namespace runtime
