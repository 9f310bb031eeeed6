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
constexpr std::size_t kKeyRoom = runtime::string_cost(2);  // a polled key's value at most

class SceneScan {
 public:
  SceneScan(Runtime& rt, Pace pace) : rt_(rt), s_(rt.strings), numbers_(rt.numbers), pace_(pace) {}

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
    StringValue name;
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
        (pace_ == Pace::whole_triangles && convert_vertices_at_once()) || convert_vertices_one_by_one();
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

  // The three vertices and the field after them, taken at once: the
  // triangle's other fields lie whole in the scene's buffer, as read_field
  // takes a field where it lies, every vertex is well formed, the string
  // area has room for every value field by field would make (and for the
  // polled keys, whichever field is held), and the line fits in the raw file's
  // block. Then nothing on the way can fail, and the same bytes are written
  // and read and the same polls made, in the same order, as field by field;
  // the field variable ends with the same value (the two fields before it
  // are only ever looked at here, so they are not stored). False, with
  // nothing done, when any of that does not hold.
  bool convert_vertices_at_once() {
    const auto input = rt_.channels.waiting_input(kSceneChannel);
    if (!input || s_.area().intermediates() != 0) return false;
    runtime::PlainField fields[3];
    std::string_view read[3];
    for (std::size_t i = 0, pos = input->pos; i < 3; pos = fields[i++].next) {
      if (!runtime::find_plain_field(input->buffer, pos, input->fill, input->char_device, fields[i]) ||
          fields[i].data_ends || fields[i].raw.size() > runtime::kMaxRawText)
        return false;
      read[i] = runtime::value_of(fields[i].raw);
    }
    // Vertex i is cut from the field held then, and the next field is read
    // beside it.
    const std::string_view held[3] = {field_.bytes(), read[0], read[1]};
    // The room everything but the field takes, with the key variable counted
    // as holding a key: each poll may leave one there.
    const std::size_t others = s_.area().used() - runtime::string_cost(field_.length()) -
                               runtime::string_cost(key_.length()) + kKeyRoom;
    const auto room_beside = [&](std::string_view held_field) -> std::size_t {
      const std::size_t taken = others + runtime::string_cost(held_field.size());
      return taken >= s_.area().capacity() ? 0 : s_.area().capacity() - taken;
    };
    std::string_view vertices[3];
    std::size_t line = 2;  // the line end behind it
    for (std::size_t i = 0; i < 3; ++i) {
      if (!vertex_of(held[i], vertices[i])) return false;
      // A polled key needs no check of its own: beside whichever field is
      // held at a poll, room was found here for a field that is not empty,
      // and no key takes more room than that.
      const std::size_t room = room_beside(held[i]);
      if (runtime::string_cost(vertices[i].size()) > room || runtime::string_cost(fields[i].raw.size()) > room)
        return false;
      line += vertices[i].size() + kVertexSeparator.length();
    }
    // The last field is stored while the first is still held.
    if (runtime::string_cost(read[2].size()) > room_beside(held[0])) return false;
    if (line > rt_.channels.block_room(kRawChannel)) return false;
    for (std::size_t i = 0; i < 3; ++i) {
      rt_.channels.put_in_block(kRawChannel, vertices[i]);
      rt_.channels.put_in_block(kRawChannel, kVertexSeparator.bytes());
      rt_.channels.take_input_to(kSceneChannel, fields[i].next);
      if (i == 2) field_.store_from_padded(s_.area(), read[i]);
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
  Pace pace_;
  StringValue field_;
  StringValue key_;
  StringValue escape_;  // the one-byte ESC the polled key is compared with
  Single marker_length_ = 0;
  Single triangle_count_ = 0;
};

}  // namespace

void scan_scene(Runtime& rt, Pace pace) { SceneScan(rt, pace).run(); }

}  // namespace convert
