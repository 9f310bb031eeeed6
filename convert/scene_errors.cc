#include "convert/scene_errors.h"

#include <string_view>

#include "convert/scene_scan.h"
#include "convert/scene_texts.h"
#include "runtime/errors/error_numbers.h"

namespace convert {
namespace {

constexpr std::string_view kSeeInput = "; see INPUT in man facetup";
// A field is quoted up to this many bytes.
constexpr std::size_t kFieldShown = 40;

std::uint64_t vertex_number(runtime::Single vertex) { return static_cast<std::uint64_t>(vertex); }

// "line N", or "byte N" where the scene cannot be read again (a pipe).
void add_place(runtime::Explanation& words, const runtime::ReadPlace& place) {
  if (place.line != 0)
    words.add("line ").add_number(place.line);
  else
    words.add("byte ").add_number(place.offset);
}

}  // namespace

void SceneErrors::explain(int error_number, runtime::Explanation& words) const {
  const bool ended_inside = error_number == runtime::kInputPastEndOfFile;
  const bool no_vertex = error_number == runtime::kIllegalFunctionCall && words.empty();
  if (!ended_inside && !no_vertex) return;
  // (Found by reading the scene again: only for the errors it tells.)
  const auto place = channels_.read_place(kSceneChannel);
  if (!place) return;
  // The scan reads a field where the scene may not end only for a
  // triangle's second and third vertex.
  if (ended_inside) {
    words.clear();
    words.add_name(place->host_path).add(" ends inside the triangle at ");
    add_place(words, *place);
    words.add(", before its vertex ").add_number(vertex_number(vertex_) + 1).add(kSeeInput);
    return;
  }
  // The one operation of the scan that the scene can make fail with it, a
  // field too long for a value aside (the channels say so), is the cut of
  // a vertex: its field has no ">" behind a "<".
  const std::string_view field = field_.bytes();
  words.add_name(place->host_path).add(", ");
  add_place(words, *place);
  words.add(": the field \"");
  if (field.size() > kFieldShown)
    words.add_name(field.substr(0, kFieldShown)).add("...");
  else
    words.add_name(field);
  words.add("\" (vertex ").add_number(vertex_number(vertex_)).add(" of a triangle) ");
  if (field.find(kVertexEndByte) == std::string_view::npos)
    words.add("has no \">\": commas inside a vertex's brackets split it");
  else
    words.add("has its first \">\" before its first \"<\"");
  words.add(kSeeInput);
}

}  // namespace convert
