#include "convert/scene_scan.h"

#include "convert/ordinary_lines.h"
#include "convert/scene_errors.h"
#include "convert/scene_texts.h"

namespace convert {
namespace {

using runtime::After;
using runtime::Order;
using runtime::Runtime;
using runtime::Single;
using runtime::StringValue;

const StringValue kBlank = StringValue::literal(" ");
const StringValue kUnderscore = StringValue::literal("_");
const StringValue kObjectRowLabel = StringValue::literal("Converting Object :");
constexpr runtime::Integer kRest = 32767;  // a count that reaches every value's end

class SceneScan {
 public:
  explicit SceneScan(Runtime& rt)
      : rt_(rt), s_(rt.strings), numbers_(rt.numbers), errors_(rt.channels, field_, vertex_) {}

  const runtime::Explainer& errors() const { return errors_; }

  bool wrote_any() const {
    return name_written_ || runtime::compare_doubles(triangle_count_, 0) == Order::greater;
  }

  void run() {
    marker_length_ = runtime::to_single(s_.text_length(kObjectMarker));
    escape_ = s_.char_from_code(27);
    triangle_count_ = first_triangle_count;
    // A field read behind a triangle's last vertex is looked at like any
    // other, so a triangle on the very next line is not lost.
    bool field_waiting = false;
    while (field_waiting || rt_.channels.end_of_input(kSceneChannel) == 0) {
      // Blanks behind the last field (an editor's, or the exporter's last
      // line) are the end of the scene, not a field that is missing.
      if (!field_waiting && !read_field_unless_end()) break;
      field_waiting = false;
      if (s_.find_text(field_, kObjectMarker) > 0) convert_object_name();
      if (s_.find_text(field_, kTriangleOpener) != 0) field_waiting = convert_triangle();
      // The iterations that follow, while they meet only ordinary lines,
      // in the lane beside these statements (ordinary_lines.h).
      convert_ordinary_lines(rt_, {field_, triangle_count_, field_waiting});
    }
  }

 private:
  void read_next_field() {
    rt_.channels.select_input(kSceneChannel);
    rt_.channels.read_field(field_);
    rt_.channels.end_statement();
  }

  // The next field, where the scene may end instead: false, the field as it
  // was, when only blanks were left.
  bool read_field_unless_end() {
    rt_.channels.select_input(kSceneChannel);
    const bool read = rt_.channels.read_field_unless_end(field_);
    rt_.channels.end_statement();
    return read;
  }

  void convert_object_name() {
    field_ = s_.part_from(field_, numbers_.to_integer_of_sum(marker_length_, 1), kRest);
    field_ = s_.trim_leading_blanks(s_.upper_case(field_));
    StringValue& name = (name_ = StringValue{});  // kept until the next object name
    // (Shortcut of the loop: its steps in one pass, where none can fail.)
    if (!s_.replace_through_last(field_, name, ' ', '_')) underscore_blanks(name);
    field_ = s_.join_text(name, field_);
    rt_.channels.select_output(kRawChannel);
    rt_.channels.write_item(field_, After::end_of_line);
    name_written_ = true;
    rt_.console.move_cursor(2, 1);
    rt_.console.show_text(kObjectRowLabel);
    rt_.console.show_text(field_);
    rt_.console.end_line();
  }

  // Every blank of the field, piece by piece, into the name under
  // construction as an underscore; the field keeps what follows the last.
  void underscore_blanks(StringValue& name) {
    for (;;) {
      const Single blank = runtime::to_single(s_.find_text(field_, kBlank));
      if (runtime::compare_singles(blank, 0) != Order::greater) break;
      name = s_.join_text(s_.join_text(name, s_.left_part(field_, numbers_.to_integer_of_difference(blank, 1))),
                          kUnderscore);
      field_ = s_.part_from(field_, numbers_.to_integer_of_sum(blank, 1), kRest);
    }
  }

  // Writes one triangle line. Returns whether the field after the last
  // vertex was read and waits to be looked at.
  bool convert_triangle() {
    triangle_count_ = numbers_.add(triangle_count_, 1);
    const bool field_read = convert_vertices_one_by_one();
    rt_.channels.select_output(kRawChannel);
    rt_.channels.write_item(StringValue{}, After::end_of_line);
    rt_.console.move_cursor(kCountRow, 1);
    rt_.console.show_picture(kCountPicture, triangle_count_);
    return field_read;
  }

  // The program's own statements, one field at a time; returns whether the
  // field after the last vertex was read.
  bool convert_vertices_one_by_one() {
    bool field_read = false;
    for (vertex_ = 1; runtime::compare_singles(vertex_, 3) != Order::greater; vertex_ = numbers_.add(vertex_, 1)) {
      write_vertex();
      if (runtime::compare_singles(vertex_, 3) == Order::less) {
        // Vertices 2 and 3 must follow; when the scene ends first, the read
        // fails with "Input past end of file" rather than inventing them.
        read_next_field();
      } else if (rt_.channels.end_of_input(kSceneChannel) == 0) {
        field_read = read_field_unless_end();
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

  Runtime& rt_;
  runtime::Strings& s_;
  runtime::Numbers& numbers_;
  StringValue field_;
  StringValue name_;  // the object name under construction, kept until the next one
  StringValue key_;
  StringValue escape_;  // the one-byte ESC the polled key is compared with
  Single marker_length_ = 0;
  // Double precision: a single stops growing at 2^24 (16777216 + 1 is
  // 16777216 again), and a scene of many millions of triangles must not
  // seem to hang there. Exact far beyond the count row's eleven digits.
  runtime::Double triangle_count_ = 0;
  Single vertex_ = 0;  // the vertex of the triangle under way, 1 to 3
  bool name_written_ = false;
  SceneErrors errors_;  // the words on an error the scene causes
};

}  // namespace

bool scan_scene(Runtime& rt) {
  SceneScan scan(rt);
  rt.errors.set_program_explainer(&scan.errors());
  scan.run();
  rt.errors.set_program_explainer(nullptr);
  return scan.wrote_any();
}

}  // namespace convert
