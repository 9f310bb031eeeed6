// The converter's main sequence: usage text or the conversion, then the end.
#pragma once

#include "convert/scene_scan.h"
#include "runtime/runtime.h"

namespace convert {

[[noreturn]] void run_facetup(runtime::Runtime& rt);

}  // namespace convert
