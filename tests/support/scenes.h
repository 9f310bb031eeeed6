// Scenes in the exporter's form for end-to-end tests, with the raw files
// they convert to.
#pragma once

#include <string>

namespace testing_support {

struct Scene {
  std::string pov;
  std::string raw;
};

// An object announced by name: one name line in the raw file.
inline void add_object(Scene& s, const std::string& name) {
  s.pov += "//  **  Name of Morrowdraft object: " + name + "\r\n";
  s.raw += name + "\r\n";
}

// Triangles numbered `from` to `to`, each on its own line with the closing
// brace on the next, as the exporter writes them.
inline void add_triangles(Scene& s, int from, int to) {
  for (int i = from; i <= to; ++i) {
    const std::string n = std::to_string(i);
    s.pov += "triangle { <" + n + " 0 0>, <0 " + n + " 0>, <0 0 " + n + ">\r\n}\r\n";
    s.raw += n + " 0 0    0 " + n + " 0    0 0 " + n + "    \r\n";
  }
}

// The object PART with `triangles` triangles.
inline Scene scene_of(int triangles) {
  Scene s;
  add_object(s, "PART");
  add_triangles(s, 1, triangles);
  return s;
}

}  // namespace testing_support
