// The scene the micro-benchmarks read: bench/gen_scene's output, so the
// fields, names and triangles are those that bench/run times.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct SceneText {
  std::string bytes;
  std::uint64_t triangles = 0;
};

// Generated once per process (seed 1) and kept.
const SceneText& scene_text();

}  // namespace bench
