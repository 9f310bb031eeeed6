#include "runtime/strings/numbers.h"

#include <cmath>

#include "runtime/errors/errors.h"

namespace runtime {

Integer Numbers::to_integer(Extended x, CallSite site) {
  OperationScope scope(errors_, site);
  if (!std::isfinite(x)) errors_.raise_error(6);
  // The runtime keeps the floating-point unit at round-to-nearest-even.
  const Extended r = std::nearbyint(x);
  if (r > 32767.0L || r < -32768.0L) errors_.raise_error(6);
  return static_cast<Integer>(r);
}

Single Numbers::store(Extended x, CallSite site) {
  OperationScope scope(errors_, site);
  // From halfway between the largest single and 2^128 on, rounding gives
  // infinity: that is an overflow.
  constexpr Extended kOverflowFrom = (2.0L - 0x1p-24L) * 0x1p127L;
  if (std::isnan(x) || std::fabs(x) >= kOverflowFrom) errors_.raise_error(6);
  return static_cast<Single>(x);
}

Single Numbers::divide(Single a, Single b, CallSite site) {
  OperationScope scope(errors_, site);
  if (b == 0) errors_.raise_error(11);
  return store(Extended{a} / b, site);
}

}  // namespace runtime
