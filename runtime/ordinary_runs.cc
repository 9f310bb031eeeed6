#include "runtime/ordinary_runs.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "runtime/channels/channels_impl.h"
#include "runtime/channels/field_scan.h"
#include "runtime/strings/short_bytes.h"

namespace runtime {
namespace {

constexpr std::size_t kLongestKey = 2;  // a polled key holds one or two bytes

// The field the scan holds: one read in the run lies in the scene's buffer,
// where its vertex delimiters were found as it was read.
struct Held {
  std::string_view value;
  const char* start = nullptr;  // of the vertex delimiters: nullptr for none
  const char* end = nullptr;
  bool in_buffer = false;
};

Held held_from(const OrdinaryField& f) { return {f.value(), f.first_a, f.first_b, true}; }

// The vertex write_vertex cuts: part_from (field, position of the first
// start + 1, position of the first end - that), positions 0 for none.
// False where that count is negative (field by field: error 5).
bool vertex_of(const Held& h, std::string_view& vertex) {
  const char* const base = h.value.data();
  const std::size_t start = (h.start == nullptr ? 0 : static_cast<std::size_t>(h.start - base) + 1) + 1;
  const std::size_t end = h.end == nullptr ? 0 : static_cast<std::size_t>(h.end - base) + 1;
  if (end < start) return false;
  vertex = start > h.value.size() ? std::string_view{} : h.value.substr(start - 1, end - start);
  return true;
}

// Room the raw channel's blocks take with no write on the way that could
// fail: what is left of the block, and one block more where the full block
// would only join the gathered window (no truncation pending, room set
// aside for it, the window not filled by it).
std::size_t sure_room(const TextChannel& c) {
  const std::size_t left = kBlockBytes - c.fill;
  const GatheredBlocks& g = c.gathered;
  const std::uint64_t at = g.written + g.fill;
  const bool joins = !c.truncate_pending && (g.fill > 0 || at < g.next_look) && at + kBlockBytes <= g.sure_up_to &&
                     g.fill + kBlockBytes < kWindowBytes;
  return joins ? left + kBlockBytes : left;
}

}  // namespace

void OrdinaryRuns::convert(const SceneRules& rules, const SceneVariables& scan) {
  if (!shortcuts_) return;
  TextChannel* const in = channels_.lookup(rules.scene_channel);
  TextChannel* const out = channels_.lookup(rules.raw_channel);
  if (in == nullptr || in->mode != ChannelMode::input || in->device != Device::file || in->char_device ||
      !in->data_left || out == nullptr || out->mode != ChannelMode::output || !out->block_output ||
      rules.vertex_start.length() != 1 || rules.vertex_end.length() != 1)
    return;
  // Room for two fields of the longest the run takes (the one held and the
  // next, or the one held and a vertex cut from it) and two keys, beside
  // everything alive now: no value made on the way can fail.
  const std::size_t free = strings_.area().free_room();
  if (free < 64) return;
  const std::size_t longest = std::min(kMaxRawText, (free - 4 * string_cost(kLongestKey)) / 2 - 4);
  if (!strings_.room_for_values({longest, longest, kLongestKey, kLongestKey})) return;

  const char a = rules.vertex_start.bytes().front();
  const char b = rules.vertex_end.bytes().front();
  const std::string_view separator = rules.vertex_separator.bytes();
  const char* const buffer = in->buffer.get();
  const char* const end = buffer + in->fill;
  const char* p = buffer + in->pos;

  // What a field held holds: find_text's rule, on the buffer where it lies.
  const auto holds = [&](const Held& h, const StringValue& text) {
    if (h.in_buffer) return holds_text(h.value.data(), h.value.size(), text.bytes());
    return strings_.find_text(scan.field, text) != 0;
  };
  const auto put = [&](std::string_view bytes) {
    // Output items, written as put_file_bytes writes them: a full block
    // goes out when the next byte comes.
    const std::size_t left = kBlockBytes - out->fill;
    if (bytes.size() > left) {
      std::memcpy(out->buffer.get() + out->fill, bytes.data(), left);
      out->fill = kBlockBytes;
      bytes.remove_prefix(left);
      channels_.impl_->write_full_block(*out);
    }
    copy_short(out->buffer.get() + out->fill, bytes.data(), bytes.size());
    out->fill += bytes.size();
  };
  const auto read = [&](const OrdinaryField& f) {
    in->pos = static_cast<std::size_t>(f.next - buffer);
    if (f.data_ends) in->data_left = false;
  };
  const auto poll = [&] {
    scan.key = console_.poll_key();
    if (strings_.compare_text(scan.key, rules.escape) == Order::equal) errors_.end_program();
  };

  Held held{scan.field.bytes(), nullptr, nullptr, false};
  if (scan.field_waiting) {
    const std::string_view v = held.value;
    const std::size_t s = v.find(a);
    const std::size_t e = v.find(b);
    held.start = s == std::string_view::npos ? nullptr : v.data() + s;
    held.end = e == std::string_view::npos ? nullptr : v.data() + e;
  }
  bool waiting = scan.field_waiting;
  bool read_any = false;
  for (;;) {
    if (!waiting) {
      // The loop's next iteration: the end test finds data, a field is read.
      OrdinaryField f;
      if (!find_ordinary_field(p, end, a, b, longest, f)) break;
      read(f);
      p = f.next;
      held = held_from(f);
      read_any = true;
      if (f.data_ends) {
        waiting = true;  // looked at the plain way; the scan ends after it
        break;
      }
    }
    waiting = false;
    if (holds(held, rules.object_marker)) {
      waiting = true;
      break;
    }
    if (!holds(held, rules.triangle_opener)) continue;

    // A triangle: its next two fields and the one after them whole in the
    // buffer, every vertex one the scan cuts, the line sure of its room.
    OrdinaryField next[3];
    std::string_view vertices[3];
    if (!find_ordinary_field(p, end, a, b, longest, next[0]) || next[0].data_ends ||
        !find_ordinary_field(next[0].next, end, a, b, longest, next[1]) || next[1].data_ends ||
        !find_ordinary_field(next[1].next, end, a, b, longest, next[2]) || !vertex_of(held, vertices[0]) ||
        !vertex_of(held_from(next[0]), vertices[1]) || !vertex_of(held_from(next[1]), vertices[2]) ||
        vertices[0].size() + vertices[1].size() + vertices[2].size() + 3 * separator.size() + 2 > sure_room(*out)) {
      waiting = true;
      break;
    }
    scan.triangle_count = numbers_.add(scan.triangle_count, 1);
    for (std::size_t i = 0; i < 3; ++i) {
      put(vertices[i]);
      put(separator);
      read(next[i]);
      poll();
    }
    put("\r\n");
    console_.show_picture_at(rules.count_row, 1, rules.count_picture, scan.triangle_count);
    held = held_from(next[2]);
    read_any = true;
    waiting = true;
    p = next[2].next;
    if (next[2].data_ends) break;
  }
  if (!read_any) return;
  taken(Shortcut::ordinary_run);
  scan.field.store_from_padded(strings_.area(), held.value);
  scan.field_waiting = waiting;
}

}  // namespace runtime
