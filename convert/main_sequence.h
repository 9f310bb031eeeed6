// The converter's main sequence: usage text or the conversion, then the end.
#pragma once

#include "runtime/runtime.h"

namespace convert {

[[noreturn]] void run_facetup(runtime::Runtime& rt);

}  // namespace convert
