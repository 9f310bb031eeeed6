#include "runtime/ordinary_runs.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/channels/channels_impl.h"
#include "runtime/channels/field_scan.h"
#include "runtime/strings/short_bytes.h"

namespace runtime {
namespace {

constexpr std::size_t kLongestKey = 2;  // a polled key holds one or two bytes
constexpr Single kExactCounts = 16777216.0f;  // 2^24: every whole number below it is a Single

// Up to kFixedMove bytes copied as one move of that size: the source and
// the target have that much room.
constexpr std::size_t kFixedMove = 32;
static_assert(kBufferSlack >= kFixedMove, "a fixed-size move from a field must stay inside the buffer");
static_assert(kBufferSlack >= kFixedMove + 2, "a fixed-size move into a block that the line fits must stay inside it");
[[gnu::always_inline]] inline void copy_fixed(char* out, const char* in) { std::memcpy(out, in, kFixedMove); }

// The vertex write_vertex cuts from a value: part_from (field, position of
// the first start + 1, position of the first end - that), a position 0 for
// none. False where that count is negative (field by field: error 5).
bool vertex_of(const char* value, const char* first_start, const char* first_end, std::string_view& vertex) {
  if (first_end == nullptr || (first_start != nullptr && first_end <= first_start)) return false;
  const char* const from = first_start == nullptr ? value : first_start + 1;
  vertex = std::string_view(from, static_cast<std::size_t>(first_end - from));
  return true;
}
// The same for a field read in the run, its marks found by compares.
[[gnu::always_inline]] inline bool vertex_of(const OrdinaryField& f, const Marks& marks, std::string_view& vertex) {
  const std::string_view value = f.value();
  if (value.size() > Marks::kLongest) {
    std::size_t s;
    std::size_t e;
    marks.firsts(value.data(), value.size(), s, e);
    return vertex_of(value.data(), s < value.size() ? value.data() + s : nullptr,
                     e < value.size() ? value.data() + e : nullptr, vertex);
  }
  const Marks::Bits bits = marks.of(value.data(), value.size());
  if (bits.b == 0) return false;
  const auto first_end = static_cast<std::size_t>(std::countr_zero(bits.b));
  std::size_t from = 0;
  if (bits.a != 0) {
    const auto first_start = static_cast<std::size_t>(std::countr_zero(bits.a));
    if (first_end <= first_start) return false;
    from = first_start + 1;
  }
  vertex = std::string_view(value.data() + from, first_end - from);
  return true;
}

// Room the raw channel's blocks take with no write on the way that could
// fail: what is left of the block, and one block more where the full block
// would only join the gathered window (no truncation pending, room set
// aside for it, the window not filled by it).
[[gnu::always_inline]] inline std::size_t sure_room(const TextChannel& c) {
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
      rules.vertex_start.length() != 1 || rules.vertex_end.length() != 1 ||
      rules.vertex_start.bytes() == rules.vertex_end.bytes())
    return;
  // Room for two fields of the longest the run takes (the one held and the
  // next, or the one held and a vertex cut from it) and two keys, beside
  // everything alive now: no value made on the way can fail.
  const std::size_t free = strings_.area().free_room();
  if (free < 64) return;
  const std::size_t longest = std::min(kMaxRawText, (free - 4 * string_cost(kLongestKey)) / 2 - 4);
  if (!strings_.room_for_values({longest, longest, kLongestKey, kLongestKey})) return;

  const std::string_view separator = rules.vertex_separator.bytes();
  const bool separator_fixed = separator.size() <= kFixedMove;
  char padded_separator[kFixedMove] = {};
  if (separator_fixed) std::memcpy(padded_separator, separator.data(), std::min(separator.size(), kFixedMove));
  const char start = rules.vertex_start.bytes().front();
  const char end = rules.vertex_end.bytes().front();
  char* const buffer = in->buffer.get();
  const char* p = buffer + in->pos;
  buffer[in->fill] = '\0';  // in the slack: where the fields' looks ahead stop
  OrdinaryFields fields(p, buffer + in->fill, longest);
  const Marks marks(start, end);

  // Output items as put_file_bytes writes them: a full block goes out when
  // the next byte comes (and the room was made sure of).
  const auto put_across = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    const std::size_t left = kBlockBytes - out->fill;
    if (bytes.size() > left) {
      std::memcpy(out->buffer.get() + out->fill, bytes.data(), left);
      out->fill = kBlockBytes;
      bytes.remove_prefix(left);
      channels_.impl_->write_full_block(*out);
    }
    std::memcpy(out->buffer.get() + out->fill, bytes.data(), bytes.size());
    out->fill += bytes.size();
  };
  const auto read = [&](const OrdinaryField& f) __attribute__((always_inline)) {
    in->pos = static_cast<std::size_t>(f.next - buffer);
    if (f.data_ends) in->data_left = false;
  };
  const auto poll = [&] __attribute__((always_inline)) {
    if (console_.poll_finds_nothing()) {
      if (!scan.key.empty()) scan.key = StringValue{};
      return;
    }
    scan.key = console_.poll_key();
    if (strings_.compare_text(scan.key, rules.escape) == Order::equal) errors_.end_program();
  };

  // A line whose three polls find nothing (Console::next_polls_find_nothing:
  // nothing can come any more, or the clock is quiet until after them),
  // each then only looking for a stop signal. Where it fits in the block, straight
  // in, else gathered beside it and put across blocks at the end; a vertex
  // from the scene buffer and the separator as fixed-size moves (the block,
  // the buffer and the gathered line have room behind them). The block's
  // fill and the scene's place are brought up to date only where a stop
  // signal is acted on, and at the end.
  char gathered_line[2 * kBlockBytes + kFixedMove];
  const auto put_vertex = [&](char* at, std::string_view vertex, bool in_buffer) __attribute__((always_inline)) {
    if (in_buffer && vertex.size() <= kFixedMove)
      copy_fixed(at, vertex.data());
    else
      copy_short(at, vertex.data(), vertex.size());
    at += vertex.size();
    if (separator_fixed)
      copy_fixed(at, padded_separator);
    else
      copy_short(at, separator.data(), separator.size());
    return at + separator.size();
  };
  // The bytes of the line up to `at`, where they belong.
  const auto keep_up = [&](bool fits, const char* line_start, const char* at) __attribute__((always_inline)) {
    if (fits)
      out->fill = static_cast<std::size_t>(at - out->buffer.get());
    else
      put_across(std::string_view(line_start, static_cast<std::size_t>(at - line_start)));
  };
  const auto stop_in_line = [&](bool fits, const char* line_start, const char* at, const OrdinaryField& read_last)
      __attribute__((noinline)) {
    keep_up(fits, line_start, at);
    read(read_last);
    errors_.act_on_signals();
  };
  const auto write_quiet_line = [&](const std::string_view (&vertices)[3], bool first_in_buffer, auto fits,
                                    const OrdinaryField& second, const OrdinaryField& third,
                                    const OrdinaryField& after) __attribute__((always_inline)) {
    char* const line_start = fits ? out->buffer.get() + out->fill : gathered_line;
    const char* put_up_to = line_start;  // (where gathered: what a stop signal put across)
    const auto quiet_poll = [&](const char* at, const OrdinaryField& read_last) __attribute__((always_inline)) {
      taken(Shortcut::key_poll);
      if (errors_.signal_noted()) [[unlikely]] {
        stop_in_line(fits, put_up_to, at, read_last);
        put_up_to = at;
      }
    };
    char* at = put_vertex(line_start, vertices[0], first_in_buffer);
    if (!scan.key.empty()) scan.key = StringValue{};
    quiet_poll(at, second);
    at = put_vertex(at, vertices[1], true);
    quiet_poll(at, third);
    at = put_vertex(at, vertices[2], true);
    quiet_poll(at, after);
    at[0] = '\r';
    at[1] = '\n';
    keep_up(fits, put_up_to, at + 2);
    read(after);
  };

  // A triangle behind the field that opened it (in the buffer or the
  // scan's own), its first vertex cut: its next two fields and the one after
  // them whole in the buffer, every vertex one the scan cuts, the line sure
  // of its room. Converted, the field after it is held; false, with
  // nothing done, where any of that fails.
  OrdinaryField held;
  const auto convert_triangle = [&](std::string_view first_vertex, bool in_buffer) __attribute__((always_inline)) {
    OrdinaryField second;
    OrdinaryField third;
    OrdinaryField after;
    std::string_view vertices[3] = {first_vertex, {}, {}};
    if (!fields.read_three(p, second, third, after) || !vertex_of(second, marks, vertices[1]) ||
        !vertex_of(third, marks, vertices[2]))
      return false;
    const std::size_t line = vertices[0].size() + vertices[1].size() + vertices[2].size() + 3 * separator.size() + 2;
    if (line > sure_room(*out)) return false;
    // The count stays a whole number below 2^24, where adding one is exact.
    scan.triangle_count = scan.triangle_count >= 0 && scan.triangle_count < kExactCounts
                              ? scan.triangle_count + 1
                              : numbers_.add(scan.triangle_count, 1);
    if (console_.next_polls_find_nothing(3)) {
      // (Each way written out on its own, with `fits` known.)
      if (line <= kBlockBytes - out->fill)
        write_quiet_line(vertices, in_buffer, std::true_type{}, second, third, after);
      else
        write_quiet_line(vertices, in_buffer, std::false_type{}, second, third, after);
    } else {
      const OrdinaryField* const next[3] = {&second, &third, &after};
      for (std::size_t i = 0; i < 3; ++i) {
        put_across(vertices[i]);
        put_across(separator);
        read(*next[i]);
        poll();
      }
      put_across("\r\n");
    }
    console_.show_picture_at(rules.count_row, 1, rules.count_picture, scan.triangle_count);
    held = after;
    p = after.next;
    return true;
  };

  const std::string_view marker = rules.object_marker.bytes();
  const std::string_view opener = rules.triangle_opener.bytes();
  bool read_any = false;
  bool waiting = scan.field_waiting;
  if (waiting) {
    // The scan's own field, looked at by its value first.
    if (strings_.find_text(scan.field, rules.object_marker) != 0) return;
    if (strings_.find_text(scan.field, rules.triangle_opener) != 0) {
      const std::string_view v = scan.field.bytes();
      const std::size_t s = v.find(start);
      const std::size_t e = v.find(end);
      std::string_view first_vertex;
      if (!vertex_of(v.data(), s == v.npos ? nullptr : v.data() + s, e == v.npos ? nullptr : v.data() + e,
                     first_vertex) ||
          !convert_triangle(first_vertex, false))
        return;
      read_any = true;
    } else {
      waiting = false;
    }
  }
  while (!(waiting && held.data_ends)) {
    if (!waiting) {
      // The loop's next iteration: the end test finds data, a field is read.
      if (!fields.read(p, held)) break;
      read(held);
      p = held.next;
      read_any = true;
      if (held.data_ends) {
        waiting = true;  // looked at the plain way; the scan ends after it
        break;
      }
    }
    waiting = false;
    const auto n = static_cast<std::size_t>(held.value_end - held.start);
    if (holds_text(held.start, n, marker)) {
      waiting = true;
      break;
    }
    if (!holds_text(held.start, n, opener)) continue;
    std::string_view first_vertex;
    waiting = true;
    if (!vertex_of(held, marks, first_vertex) || !convert_triangle(first_vertex, true)) break;
  }
  scan.field_waiting = waiting;
  if (!read_any) return;
  taken(Shortcut::ordinary_run);
  scan.field.store_from_padded(strings_.area(), held.value());
}

}  // namespace runtime
