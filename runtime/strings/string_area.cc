#include "runtime/strings/string_area.h"

#include "runtime/errors/errors.h"

namespace runtime {

bool StringArea::try_take(std::size_t bytes) {
  if (bytes > capacity_ - used_) return false;
  used_ += bytes;
  return true;
}

void StringArea::take(std::size_t bytes) {
  if (!try_take(bytes)) errors_.raise_error(14);
}

void StringArea::add_intermediate() {
  if (intermediates_ >= kMaxIntermediates) errors_.raise_error(16);
  ++intermediates_;
}

}  // namespace runtime
