// The scan's lane for runs of ordinary lines: the same iterations as the
// scan's statements (scene_scan.cc), taken where the fields lie in the
// scene channel's buffer and the lines go straight into the raw channel's
// blocks. Anything unusual ends the lane before it, and the statements go
// on from there.
#pragma once

#include "runtime/runtime.h"

namespace convert {

// The scan's variables, as the lane leaves them.
struct ScanVariables {
  runtime::StringValue& field;
  runtime::Double& triangle_count;
  // The field held was read behind a triangle and is still to be looked at.
  bool& field_waiting;
};

// Takes as many of the scan's iterations as meet only ordinary lines, from
// where the scan stands (`field_waiting`, or about to read a field); none
// with the shortcuts off.
void convert_ordinary_lines(runtime::Runtime& rt, const ScanVariables& scan);

}  // namespace convert
