// The quick ways the runtime takes beside its plain rules.
//
// Every operation is written first as its plain rule, statement by
// statement. Where that costs too much for the millions of fields, items,
// polls and count rows of a large scene, a shortcut sits next to the rule
// and gives the same result by a quicker way, when it can. All of them
// hang on one switch (RuntimeOptions::shortcuts): with it off, only the
// plain rules run, and the tests compare the two ways byte for byte. In
// builds with tests each shortcut counts how often it was taken, so that a
// test can see that none runs with the switch off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace runtime {

enum class Shortcut {
  read_field,        // a field lying whole in the buffer
  fields_ahead,      // fields read ahead where they lie
  gather_run,        // a run of ordinary bytes copied at once while gathering
  select_output,     // an open output channel
  write_item,        // an item that fits in the block
  end_statement,     // nothing waiting to go out
  key_poll,          // a poll that cannot find a key
  count_row,         // a count one more than the last one shown
  count_row_inline,  // that count row shown in the caller's loop, as last time
  plain_picture,     // a picture with no byte that needs the slow way
  screen_block,      // a run without control bytes put on the screen at once
  gathered_blocks,   // an output file's blocks sent 256 KiB at a time
  joined_block,      // a full block joining a window begun
  line_room,         // a line written straight into the blocks
  replaced_pieces,   // a text taken apart at each of a byte in one pass
  count_of_shortcuts
};

#if defined(FACETUP_COUNT_SHORTCUTS)
inline std::array<std::uint64_t, static_cast<std::size_t>(Shortcut::count_of_shortcuts)> shortcut_counts{};
inline void taken(Shortcut s) { ++shortcut_counts[static_cast<std::size_t>(s)]; }
#else
inline void taken(Shortcut) {}
#endif

}  // namespace runtime
