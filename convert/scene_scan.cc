#include "convert/scene_scan.h"

namespace convert {
namespace {

using runtime::After;
using runtime::Order;
using runtime::Runtime;
using runtime::Single;
using runtime::StringValue;

const StringValue kObjectMarker = StringValue::literal("//  **  Name of Morrowdraft object:");
const StringValue kTriangleOpener = StringValue::literal("triangle {");
const StringValue kVertexStart = StringValue::literal("<");
const StringValue kVertexEnd = StringValue::literal(">");
const StringValue kVertexSeparator = StringValue::literal("    ");
const StringValue kBlank = StringValue::literal(" ");
const StringValue kUnderscore = StringValue::literal("_");
const StringValue kObjectRowLabel = StringValue::literal("Converting Object :");
const StringValue kCountPicture = StringValue::literal("########### triangles processed.");
constexpr runtime::Integer kRest = 32767;  // a count that reaches every value's end
constexpr std::size_t kLongestKey = 2;     // a polled key holds one or two bytes

class SceneScan {
 public:
  explicit SceneScan(Runtime& rt) : rt_(rt), s_(rt.strings), numbers_(rt.numbers) {}

  void run() {
    marker_length_ = runtime::to_single(s_.text_length(kObjectMarker));
    escape_ = s_.char_from_code(27);
    triangle_count_ = 0;
    // A field read behind a triangle's last vertex is looked at like any
    // other, so a triangle on the very next line is not lost.
    bool field_waiting = false;
    while (field_waiting || rt_.channels.end_of_input(kSceneChannel) == 0) {
      if (!field_waiting) read_next_field();
      field_waiting = false;
      if (s_.find_text(field_, kObjectMarker) > 0) convert_object_name();
      if (s_.find_text(field_, kTriangleOpener) != 0) field_waiting = convert_triangle();
    }
  }

 private:
  void read_next_field() {
    rt_.channels.select_input(kSceneChannel);
    rt_.channels.read_field(field_);
    rt_.channels.end_statement();
  }

  void convert_object_name() {
    field_ = s_.part_from(field_, numbers_.to_integer_of_sum(marker_length_, 1), kRest);
    field_ = s_.trim_leading_blanks(s_.upper_case(field_));
    StringValue& name = (name_ = StringValue{});  // kept until the next object name
    for (;;) {
      const Single blank = runtime::to_single(s_.find_text(field_, kBlank));
      if (runtime::compare_singles(blank, 0) != Order::greater) break;
      name = s_.join_text(s_.join_text(name, s_.left_part(field_, numbers_.to_integer_of_difference(blank, 1))),
                          kUnderscore);
      field_ = s_.part_from(field_, numbers_.to_integer_of_sum(blank, 1), kRest);
    }
    field_ = s_.join_text(name, field_);
    rt_.channels.select_output(kRawChannel);
    rt_.channels.write_item(field_, After::end_of_line);
    rt_.console.move_cursor(2, 1);
    rt_.console.show_text(kObjectRowLabel);
    rt_.console.show_text(field_);
    rt_.console.end_line();
  }

  // Writes one triangle line. Returns whether the field after the last
  // vertex was read and waits to be looked at.
  bool convert_triangle() {
    triangle_count_ = numbers_.add(triangle_count_, 1);
    const bool field_read =
        convert_vertices_at_once() || convert_vertices_one_by_one();
    rt_.channels.select_output(kRawChannel);
    rt_.channels.write_item(StringValue{}, After::end_of_line);
    rt_.console.move_cursor(3, 1);
    rt_.console.show_picture(kCountPicture, triangle_count_);
    return field_read;
  }

  // The program's own statements, one field at a time; returns whether the
  // field after the last vertex was read.
  bool convert_vertices_one_by_one() {
    bool field_read = false;
    for (Single vertex = 1; runtime::compare_singles(vertex, 3) != Order::greater;
         vertex = numbers_.add(vertex, 1)) {
      write_vertex();
      if (runtime::compare_singles(vertex, 3) == Order::less) {
        // Vertices 2 and 3 must follow; when the scene ends first, the read
        // fails with "Input past end of file" rather than inventing them.
        read_next_field();
      } else if (rt_.channels.end_of_input(kSceneChannel) == 0) {
        read_next_field();
        field_read = true;
      }
      stop_on_escape();
    }
    return field_read;
  }

  void write_vertex() {
    const Single after_start = numbers_.add(runtime::to_single(s_.find_text(field_, kVertexStart)), 1);
    const Single end = runtime::to_single(s_.find_text(field_, kVertexEnd));
    rt_.channels.select_output(kRawChannel);
    rt_.channels.write_item(s_.part_from(field_, numbers_.to_integer(after_start),
                                         numbers_.to_integer_of_difference(end, after_start)),
                            After::join);
    rt_.channels.write_item(kVertexSeparator, After::join);
    rt_.channels.end_statement();
  }

  void stop_on_escape() {
    key_ = rt_.console.poll_key();
    if (s_.compare_text(key_, escape_) == Order::equal) rt_.errors.end_program();
  }

  // Shortcut of convert_vertices_one_by_one: the triangle's other fields
  // taken where they lie in the scene's buffer. When they all lie there,
  // every vertex is well formed, the string area has room for every value made on the
  // way and the line fits in the raw file's block, nothing on the way can
  // fail, and the same bytes are written and read and the same polls made,
  // in the same order. The two fields in between are only ever looked at
  // here, so they are not stored. False, with nothing done, otherwise (and
  // always with the runtime's shortcuts off).
  bool convert_vertices_at_once() {
    runtime::Channels::FieldAhead next[3];
    if (rt_.channels.fields_ahead(kSceneChannel, next) != 3) return false;
    // Vertex i is cut from the field held then, and the next field is read
    // beside it.
    const std::string_view held[3] = {field_.bytes(), next[0].value, next[1].value};
    std::string_view vertices[3];
    std::size_t line = 2;  // the line end behind it
    std::size_t longest = field_.length();
    for (std::size_t i = 0; i < 3; ++i) {
      if (!vertex_of(held[i], vertices[i])) return false;
      line += vertices[i].size() + kVertexSeparator.length();
      longest = std::max({longest, vertices[i].size(), next[i].gathered});
    }
    // Each step holds a field and a key and makes a vertex, a field or a
    // key: room for two values of the longest and two keys is enough.
    if (!s_.room_for_values({longest, longest, kLongestKey, kLongestKey}) ||
        !rt_.channels.line_fits(kRawChannel, line))
      return false;
    for (std::size_t i = 0; i < 3; ++i) {
      rt_.channels.write_fitting(kRawChannel, vertices[i], kVertexSeparator.bytes());
      rt_.channels.read_field_ahead(kSceneChannel, next[i], i == 2 ? &field_ : nullptr);
      stop_on_escape();
    }
    return true;
  }

  // What write_vertex cuts from a field: from the byte after its first "<"
  // (from its start when there is none) up to its first ">". False where
  // that count comes out negative: field by field that is error 5.
  static bool vertex_of(std::string_view field, std::string_view& vertex) {
    // 1-based positions as find_text gives them, 0 for none.
    const auto position = [&](char c) {
      const std::size_t at = field.find(c);
      return at == std::string_view::npos ? 0 : at + 1;
    };
    const std::size_t start = position('<') + 1;
    const std::size_t end = position('>');
    if (end < start) return false;
    vertex = start > field.size() ? std::string_view{} : field.substr(start - 1, end - start);
    return true;
  }

  Runtime& rt_;
  runtime::Strings& s_;
  runtime::Numbers& numbers_;
  StringValue field_;
  StringValue name_;  // the object name under construction, kept until the next one
  StringValue key_;
  StringValue escape_;  // the one-byte ESC the polled key is compared with
  Single marker_length_ = 0;
  Single triangle_count_ = 0;
};

}  // namespace

void scan_scene(Runtime& rt) { SceneScan(rt).run(); }

}  // namespace convert
