/*
 * Runs the generator script through the shell, collects its whole output from a pipe and counts
 * the triangles in it. The first caller pays for this; later ones share the same scene. A failure
 * is thrown as a runtime_error, which run_measured does not catch.
 */
#include "bench/micro/scene_text.h"

#include <cstdio>
#include <stdexcept>

namespace bench {
namespace {

constexpr const char* kSize = "4M";

SceneText generate() {
  const std::string command =
      std::string("python3 '") + FACETUP_SOURCE_DIR + "/bench/gen_scene' --seed 1 " + kSize;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  SceneText scene;
  char block[1 << 16];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) scene.bytes.append(block, n);
  // pclose comes first in the test so that the child is waited for even when nothing was read.
  if (::pclose(pipe) != 0 || scene.bytes.empty()) throw std::runtime_error(command + " failed");
  // One opener per triangle line in the generated form.
  for (std::size_t at = scene.bytes.find("triangle {"); at != std::string::npos;
       at = scene.bytes.find("triangle {", at + 1))
    ++scene.triangles;
  return scene;
}

}  // namespace

const SceneText& scene_text() {
  // If generate() throws, the static stays uninitialized and the next call tries again.
  static const SceneText scene = generate();
  return scene;
}

}  // namespace bench
