// The conversion itself: one pass over the scene on channel 1 that writes
// object-name and triangle lines to channel 2 and keeps the progress rows up
// to date.
#pragma once

#include "runtime/runtime.h"

namespace convert {

// The two channels the converter uses: the scene is read on 1, the raw file
// written on 2.
inline constexpr int kSceneChannel = 1;
inline constexpr int kRawChannel = 2;

// Returns when channel 1 is exhausted, with whether it wrote an object name
// or a triangle; ends the program on ESC or an error.
bool scan_scene(runtime::Runtime& rt);

// The triangle count before the first triangle: 0. Builds with tests may
// start it elsewhere: near 2^24, say, which a scene would take some
// seventeen million triangles to reach.
#if defined(FACETUP_TEST_HOOKS)
inline runtime::Double first_triangle_count = 0;
#else
inline constexpr runtime::Double first_triangle_count = 0;
#endif

}  // namespace convert
