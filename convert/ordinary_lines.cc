// The lane beside the scan's statements: each function here is the
// statement of scene_scan.cc with the same name, taken on the bytes where
// they lie. What the statements would find unusual (an object name, a
// vertex they would refuse, a field not whole in the buffer, a line whose
// write could fail, a poll that could find a key) is left to them: the lane
// stops before it, with the scan's variables as the statements would have
// left them.
#include "convert/ordinary_lines.h"

#include <cstring>
#include <string_view>

#include "convert/scene_scan.h"
#include "convert/scene_texts.h"
#include "runtime/strings/short_bytes.h"

namespace convert {
namespace {

using runtime::FieldAhead;
using runtime::Runtime;

// Fields read ahead at a time: some ten triangles' worth.
constexpr std::size_t kFieldsAhead = 32;
// A vertex up to this long is copied by one fixed-size move: the scene's
// buffer and the line's place have kBufferSlack bytes behind them.
constexpr std::size_t kFixedMove = 32;
static_assert(runtime::kBufferSlack >= kFixedMove);

// find_text (field, text) != 0, on the field's bytes.
bool holds(std::string_view field, std::string_view text) {
  if (text.size() > field.size()) return false;  // (first: what rules most fields out)
  // (Next: where the scan's texts mostly stand.)
  if (runtime::equal_short(field.data(), text.data(), text.size())) return true;
  // Then by the text's last byte, a brace or a colon, which in a comment of
  // some kilobytes is much rarer than its first letter.
  const std::size_t before_last = text.size() - 1;
  const char* const end = field.data() + field.size();
  for (const char* at = field.data() + before_last;; ++at) {
    at = static_cast<const char*>(std::memchr(at, text.back(), static_cast<std::size_t>(end - at)));
    if (at == nullptr) return false;
    if (runtime::equal_short(at - before_last, text.data(), before_last)) return true;
  }
}

// write_vertex's cut: part_from (field, find_text (field, "<") + 1,
// find_text (field, ">") - that). False where that count is negative: the
// statements raise it.
bool cut_vertex(std::string_view field, std::size_t first_start, std::size_t first_end, std::string_view& vertex) {
  const std::size_t from = first_start == field.size() ? 0 : first_start + 1;
  if (first_end == field.size() || first_end < from) return false;
  vertex = field.substr(from, first_end - from);
  return true;
}
bool cut_vertex(const FieldAhead& field, std::string_view& vertex) {
  return cut_vertex(field.bytes(), field.first_a, field.first_b, vertex);
}
bool cut_vertex(std::string_view field, std::string_view& vertex) {
  return cut_vertex(field, std::min(field.find(kVertexStartByte), field.size()),
                    std::min(field.find(kVertexEndByte), field.size()), vertex);
}

// Where the triangle's line is being written: up to `put` it is in the raw
// channel's blocks, up to `at` at the place line_room gave.
struct LinePlace {
  const char* put;
  char* at;
};

class OrdinaryLines {
 public:
  OrdinaryLines(Runtime& rt, const ScanVariables& scan) : rt_(rt), scan_(scan) {}

  void run() {
    const runtime::NoErrorsHere no_errors(rt_.errors);
    bool field_waiting = scan_.field_waiting;
    if (field_waiting) {
      // The scan's own field, looked at by its value.
      const std::string_view field = scan_.field.bytes();
      if (holds(field, kObjectMarkerText)) return;
      if (holds(field, kTriangleOpenerText)) {
        std::string_view vertex;
        if (!cut_vertex(field, vertex) || !convert_triangle(vertex, false)) return;
      } else {
        field_waiting = false;
      }
    }
    for (;;) {
      if (!field_waiting && !read_next_field()) break;
      // The field held is looked at: an object name is the statements'.
      field_waiting = true;
      const std::string_view field = field_.bytes();
      if (holds(field, kObjectMarkerText)) break;
      if (holds(field, kTriangleOpenerText)) {
        std::string_view vertex;
        if (!cut_vertex(field_, vertex) || !convert_triangle(vertex, true)) break;
        continue;  // the field after it waits to be looked at
      }
      field_waiting = false;
    }
    leave(field_waiting);
  }

 private:
  // The next field of the scene becomes the field held.
  bool read_next_field() {
    if (!fields_ahead(1)) return false;
    field_ = ahead_[next_++];
    field_read_ = true;
    return true;
  }

  // convert_triangle, behind the opener field that gave the first vertex:
  // the next three fields (vertices 2 and 3 and the field after them) lie
  // ahead, the three polls find nothing, the line has sure room. False,
  // with nothing done, where any of that fails.
  bool convert_triangle(std::string_view first_vertex, bool first_in_buffer) {
    if (!fields_ahead(3)) return false;
    const FieldAhead* const next = &ahead_[next_];
    std::string_view second_vertex;
    std::string_view third_vertex;
    if (!cut_vertex(next[0], second_vertex) || !cut_vertex(next[1], third_vertex)) return false;
    const std::size_t line =
        first_vertex.size() + second_vertex.size() + third_vertex.size() + 3 * kVertexSeparatorText.size() + 2;
    char* const place = rt_.channels.line_room(kRawChannel, line);
    if (place == nullptr || !rt_.console.next_polls_find_nothing(3)) return false;

    // (The key the polls leave is the empty one the last poll left: polls
    // are counted off only behind one that found nothing.)
    scan_.triangle_count = rt_.numbers.add(scan_.triangle_count, 1);
    LinePlace out{place, place};
    write_vertex(out, first_vertex, first_in_buffer);
    stop_on_signal(out);
    write_vertex(out, second_vertex, true);
    stop_on_signal(out);
    write_vertex(out, third_vertex, true);
    stop_on_signal(out);
    std::memcpy(out.at, "\r\n", 2);
    rt_.channels.put_line(kRawChannel, out.put, out.at + 2);
    field_ = next[2];
    field_read_ = true;
    next_ += 3;
    rt_.console.show_picture_at(kCountRow, 1, kCountPicture, scan_.triangle_count);
    return true;
  }

  void write_vertex(LinePlace& out, std::string_view vertex, bool in_buffer) {
    if (in_buffer && vertex.size() <= kFixedMove)
      std::memcpy(out.at, vertex.data(), kFixedMove);
    else
      runtime::copy_short(out.at, vertex.data(), vertex.size());
    out.at += vertex.size();
    std::memcpy(out.at, kVertexSeparatorText.data(), kVertexSeparatorText.size());
    out.at += kVertexSeparatorText.size();
  }

  // stop_on_escape for a poll that finds nothing: it only acts on a stop
  // signal, with the line so far in the blocks, as the statements would
  // have it. (Where the scene has been read to matters to neither end: a
  // stop closes the channels with what they hold, and after a job-control
  // stop the lane goes on and leaves the scene read as it leaves it.)
  void stop_on_signal(LinePlace& out) {
    if (!rt_.errors.signal_noted()) [[likely]]
      return;
    rt_.channels.put_line(kRawChannel, out.put, out.at);
    out.put = out.at;
    rt_.errors.act_on_signals();
  }

  // At least `n` fields read ahead behind the field held.
  bool fields_ahead(std::size_t n) {
    if (count_ - next_ >= n) return true;
    if (field_read_) rt_.channels.take_fields(kSceneChannel, field_);
    count_ = rt_.channels.fields_ahead(kSceneChannel, {kVertexStartByte, kVertexEndByte}, ahead_, kFieldsAhead);
    next_ = 0;
    return count_ >= n;
  }

  // The scan's variables as the statements leave them: the field held in
  // the field variable, the scene read up to it.
  void leave(bool field_waiting) {
    scan_.field_waiting = field_waiting;
    if (!field_read_) return;
    rt_.channels.take_fields(kSceneChannel, field_);
    scan_.field.store_from_padded(rt_.area, field_.bytes());
  }

  Runtime& rt_;
  const ScanVariables& scan_;
  FieldAhead ahead_[kFieldsAhead];
  std::size_t count_ = 0;
  std::size_t next_ = 0;  // the first of ahead_ not read yet
  FieldAhead field_;      // the field held, once the lane has read one
  bool field_read_ = false;
};

}  // namespace

void convert_ordinary_lines(Runtime& rt, const ScanVariables& scan) { OrdinaryLines(rt, scan).run(); }

}  // namespace convert
