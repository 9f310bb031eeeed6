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

// How the scan takes a triangle: its other fields at once where they lie in
// the scene's buffer, whenever nothing on the way could fail (the usual
// way), or always field by field. Both give the same bytes, values, polls
// and errors; the second is kept to show that they do.
enum class Pace { whole_triangles, field_by_field };

// Returns when channel 1 is exhausted; ends the program on ESC or an error.
void scan_scene(runtime::Runtime& rt, Pace pace = Pace::whole_triangles);

}  // namespace convert
