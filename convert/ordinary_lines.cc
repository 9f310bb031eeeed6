// The lane beside the scan's statements: each function here is the
// statement of scene_scan.cc with the same name, taken on the bytes where
// they lie. What the statements would find unusual (an object name, a
// vertex they would refuse, a field not whole in the buffer, a line whose
// write could fail, a poll that could find a key) is left to them: the lane
// stops before it, with the scan's variables as the statements would have
// left them.
#include "convert/ordinary_lines.h"

#include <array>
#include <cstring>
#include <string_view>

#include "convert/field_cursor.h"
#include "convert/scene_scan.h"
#include "convert/scene_texts.h"
#include "runtime/strings/short_bytes.h"

namespace convert {
namespace {

using runtime::FieldAhead;
using runtime::Runtime;

// A vertex up to this long is copied by one fixed-size move: the scene's
// buffer and the line's place have kBufferSlack bytes behind them.
constexpr std::size_t kFixedMove = 32;
static_assert(runtime::kBufferSlack >= kFixedMove);

// find_text (field, text) != 0, on the field's bytes.
bool has_text(std::string_view field, std::string_view text) {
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
bool cut_vertex(const FieldAhead& field, std::string_view& vertex) {
  const std::uint32_t from = field.first_opening < field.size ? field.first_opening + 1 : 0;
  // (Counted without sign, a closing before `from`, or none, is past the rest.)
  const std::uint32_t count = field.first_closing - from;
  if (count >= field.size - from) return false;
  vertex = std::string_view(field.value + from, count);
  return true;
}

class OrdinaryLines {
 public:
  OrdinaryLines(Runtime& rt, const ScanVariables& scan)
      : rt_(rt), scan_(scan), fields_(rt.channels, {kVertexStartByte, kVertexEndByte}, scan.field.bytes(),
                                      scan.field_waiting) {}

  // The scan's iterations, one field each: an object name is the
  // statements'; a triangle the lane cannot take whole is theirs too.
  void run() {
    const FieldAhead* field = fields_.held();
    {
      const runtime::NoErrorsHere no_errors(rt_.errors);
      while (field != nullptr && !has_text(field->bytes(), kObjectMarkerText)) {
        if (!has_text(field->bytes(), kTriangleOpenerText)) {
          field = fields_.next();
        } else {
          if (!convert_triangle(*field)) break;
          field = fields_.held();  // the field after it, to be looked at
        }
      }
    }
    // Handing the field held back stores it in the scan's field variable,
    // as the statement that reads it would: where memory runs out there,
    // it is the statements' own out of memory, not a failure of the lane.
    // It waits to be looked at unless it was passed, with none behind it.
    scan_.field_waiting = field != nullptr;
    fields_.return_to_scan(scan_.field, rt_.area);
  }

 private:
  // convert_triangle, behind the opener field that gave the first vertex:
  // the next three fields (vertices 2 and 3 and the field after them) lie
  // ahead, the three polls find nothing, the line has sure room. False,
  // with nothing done, where any of that fails.
  bool convert_triangle(const FieldAhead& opener) {
    std::string_view first_vertex;
    if (!cut_vertex(opener, first_vertex)) return false;
    const bool first_has_slack = !fields_.held_is_the_scans();
    // (A new batch read here goes over `opener`: only its vertex, in the
    // buffer, is used behind this.)
    const FieldAhead* const next = fields_.peek(3);
    std::string_view second_vertex;
    std::string_view third_vertex;
    if (next == nullptr || !cut_vertex(next[0], second_vertex) || !cut_vertex(next[1], third_vertex)) return false;
    const std::size_t line =
        first_vertex.size() + second_vertex.size() + third_vertex.size() + 3 * kVertexSeparatorText.size();
    char* const place = raw_ != nullptr ? rt_.channels.line_room(*raw_, line) : nullptr;
    if (place == nullptr || !rt_.console.next_polls_find_nothing(3)) return false;

    // (The key the polls leave is the empty one the last poll left: polls
    // are counted off only behind one that found nothing.)
    scan_.triangle_count = rt_.numbers.count_up(scan_.triangle_count);
    // (Where the line ends at each of the three polls.)
    char* const first_end = write_vertex(place, first_vertex, first_has_slack);
    char* const second_end = write_vertex(first_end, second_vertex, true);
    char* const third_end = write_vertex(second_end, third_vertex, true);
    const char* in_blocks_to = place;
    if (rt_.errors.signal_noted()) [[unlikely]]
      in_blocks_to = stop_on_signal(place, {first_end, second_end, third_end});
    rt_.channels.end_line(*raw_, in_blocks_to, third_end);
    fields_.hold(3);
    rt_.console.show_picture_at(kCountRow, 1, kCountPicture, scan_.triangle_count);
    return true;
  }

  // The vertex and its separator written at `at`; where they end.
  static char* write_vertex(char* at, std::string_view vertex, bool slack_behind) {
    if (slack_behind && vertex.size() <= kFixedMove)
      std::memcpy(at, vertex.data(), kFixedMove);
    else
      runtime::copy_short(at, vertex.data(), vertex.size());
    std::memcpy(at + vertex.size(), kVertexSeparatorText.data(), kVertexSeparatorText.size());
    return at + vertex.size() + kVertexSeparatorText.size();
  }

  // stop_on_escape at the three polls, which find nothing: they only act
  // on a stop signal, with the line so far in the blocks, as the statements
  // would have it. Nothing between the polls takes a call or can wait, so
  // a signal is noted at the first as well as at a later one. (Where the
  // scene has been read to matters to neither end: a stop closes the
  // channels with what they hold, and after a job-control stop the lane
  // goes on and leaves the scene read as it leaves it.) Returns where the
  // line lies in the blocks to, from `from` on.
  [[gnu::noinline]] const char* stop_on_signal(const char* from, const std::array<char*, 3>& polled_at) {
    for (char* const line_end : polled_at) {
      if (!rt_.errors.signal_noted()) continue;
      rt_.channels.put_line(*raw_, from, line_end);
      from = line_end;
      rt_.errors.act_on_signals();
    }
    return from;
  }

  Runtime& rt_;
  const ScanVariables& scan_;
  FieldCursor fields_;
  runtime::TextChannel* const raw_ = rt_.channels.line_channel(kRawChannel);  // the lane opens and closes none
};

}  // namespace

void convert_ordinary_lines(Runtime& rt, const ScanVariables& scan) { OrdinaryLines(rt, scan).run(); }

}  // namespace convert
