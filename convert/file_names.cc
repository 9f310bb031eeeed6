/*
 * Looks for the first dot in the last component of the command text. With a dot, the input name is
 * the text as given and the output swaps what follows the dot; without one, both names get an
 * extension appended.
 */
#include "convert/file_names.h"

namespace convert {
namespace {

using runtime::Integer;
using runtime::StringValue;

const StringValue kDot = StringValue::literal(".");
const StringValue kRawAfterDot = StringValue::literal("raw");
const StringValue kSceneExtension = StringValue::literal(".pov");
const StringValue kRawExtension = StringValue::literal(".raw");

// 1-based position where the last component of a name begins: after the last
// '\', '/' or the drive's ':'.
Integer last_component_start(const StringValue& name) {
  const std::size_t separator = name.bytes().find_last_of("\\/:");
  // The found index is 0-based, hence + 2: in "DIR/A.TXT" the separator is at 3 and the component
  // starts at position 5.
  return separator == std::string_view::npos ? Integer{1} : static_cast<Integer>(separator + 2);
}

}  // namespace

FileNames derive_file_names(runtime::Strings& s, const StringValue& command) {
  const Integer start = last_component_start(command);
  Integer dot = s.find_text(s.part_from(command, start, 32767), kDot);
  // Turns the position within the component into one within the whole name: for "DIR/A.TXT", 2 + 5
  // - 1 = 6.
  if (dot != 0) dot = static_cast<Integer>(dot + start - 1);
  FileNames names;
  if (dot != 0) {
    names.input = command;
    // The left part keeps its dot, so the text joined on has none: "DIR/A." and "raw".
    names.output = s.join_text(s.left_part(command, dot), kRawAfterDot);
  } else {
    names.input = s.join_text(command, kSceneExtension);
    names.output = s.join_text(command, kRawExtension);
  }
  return names;
}

}  // namespace convert
