// The texts the scene scan looks for and writes, shared by its statements
// (scene_scan.cc) and its lane of ordinary lines (ordinary_lines.cc).
#pragma once

#include <string_view>

#include "runtime/strings/string_value.h"

namespace convert {

inline constexpr std::string_view kObjectMarkerText = "//  **  Name of Morrowdraft object:";
inline constexpr std::string_view kTriangleOpenerText = "triangle {";
inline constexpr char kVertexStartByte = '<';
inline constexpr char kVertexEndByte = '>';
inline constexpr std::string_view kVertexSeparatorText = "    ";

inline const runtime::StringValue kObjectMarker = runtime::StringValue::literal(kObjectMarkerText);
inline const runtime::StringValue kTriangleOpener = runtime::StringValue::literal(kTriangleOpenerText);
inline const runtime::StringValue kVertexStart = runtime::StringValue::literal(std::string_view(&kVertexStartByte, 1));
inline const runtime::StringValue kVertexEnd = runtime::StringValue::literal(std::string_view(&kVertexEndByte, 1));
inline const runtime::StringValue kVertexSeparator = runtime::StringValue::literal(kVertexSeparatorText);
inline const runtime::StringValue kCountPicture = runtime::StringValue::literal("########### triangles processed.");
inline constexpr int kCountRow = 3;

}  // namespace convert
