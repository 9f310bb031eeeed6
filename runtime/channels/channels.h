// Numbered text channels on files and devices.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "runtime/channels/fields_ahead.h"
#include "runtime/channels/read_place.h"
#include "runtime/channels/text_channel.h"
#include "runtime/errors/call_site.h"
#include "runtime/errors/errors.h"
#include "runtime/shortcuts.h"
#include "runtime/strings/short_bytes.h"
#include "runtime/strings/strings.h"

namespace runtime {

class Console;
class Errors;

// Where the closing at the program's end is reported: see close_all_at_end.
inline constexpr CallSite kClosingAtEndSite{"runtime/channels/channels.cc", 0x28, 0x2D};

enum class After { join, end_of_line };

// Room one open channel takes from the string area: its record, its
// 512-byte buffer and its path.
inline constexpr std::size_t kChannelRecordBytes = 64 + 512 + 130;
static_assert(kBufferSlack >= StringValue::kLocalBytes, "a short text's fixed-size move must stay inside a buffer");

// A name as the system resolves it: `text` is the old system's form
// ("C:\DIR\SCENE.POV"), compared when a file is opened for output;
// `host_path` is where it lies on this host, spelled as the user wrote it.
// `host_path` is looked up on the host without regard to letter case when
// it is opened (see Host::match_existing); a file that does not exist yet is
// created under this spelling.
struct ResolvedPath {
  std::string text;
  std::string host_path;
  bool wildcard = false;  // holds '*' or '?': open_channel refuses it
};

class Channels {
 public:
  Channels(host::Host& host, Errors& errors, Strings& strings, Console& console, bool shortcuts = true);
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;


  void open_channel(const StringValue& name, ChannelMode mode, int number, CallSite site = CallSite::here());

  // The operations the scan calls for every field and item, each its rule
  // in channel_input.cc and channel_output.cc. In front of read_field,
  // select_output, write_item and end_statement a shortcut takes the common
  // case inline when the shortcuts are on. That case cannot fail, so it
  // records no call site: only the site of an operation that fails is ever
  // reported, and the general way records it.
  int end_of_input(int number, CallSite site = CallSite::here());
  void select_input(int number, CallSite site = CallSite::here());

  // Reads the next field into the variable `into`, as storing a new value
  // there would: the new value's room is taken before the old value's is
  // given back.
  void read_field(StringValue& into, CallSite site = CallSite::here()) {
    // Shortcut of the gathering: a field read ahead where it lies.
    if (shortcuts_ && read_field_where_it_lies(into, site)) return;
    into = read_field_in_general(site);
  }
  // The same as a value of its own.
  StringValue read_field(CallSite site = CallSite::here()) {
    StringValue field;
    read_field(field, site);
    return field;
  }
  // Reads the next field into `into` as read_field does, where the data may
  // end before it: when only blanks are left before the end of the data (or
  // a Ctrl-Z), they are read and the answer is false, `into` left as it was,
  // as if an end test before them had found the end. (read_field reports
  // "Input past end of file" there.)
  bool read_field_unless_end(StringValue& into, CallSite site = CallSite::here()) {
    if (shortcuts_ && read_field_where_it_lies(into, site)) return true;
    return read_field_unless_end_in_general(into, site);
  }

  void select_output(int number, CallSite site = CallSite::here()) {
    // Shortcut: an open output channel.
    if (TextChannel* c = lookup(number); shortcuts_ && c != nullptr && c->mode == ChannelMode::output) {
      taken(Shortcut::select_output);
      current_ = c;
      return;
    }
    select_output_in_general(number, site);
  }

  void write_item(const StringValue& text, After after, CallSite site = CallSite::here()) {
    // Shortcut of the byte-by-byte output: an item and a line end that fit
    // behind what a file's block holds.
    TextChannel* const c = current_;
    const std::string_view bytes = text.bytes();
    if (shortcuts_ && c != nullptr && c->block_output && fits_in_block(*c, bytes.size() + kFileLineEnd.size())) {
      taken(Shortcut::write_item);
      text.end_intermediate();
      if (text.padded())
        copy_40(c->buffer.get() + c->fill, bytes.data());
      else
        copy_short(c->buffer.get() + c->fill, bytes.data(), bytes.size());
      c->fill += bytes.size();
      if (after == After::end_of_line) {
        c->fill = static_cast<std::size_t>(put_line_end(c->buffer.get() + c->fill) - c->buffer.get());
        current_ = nullptr;
      }
      return;
    }
    write_item_in_general(text, after, site);
  }

  void end_statement(CallSite site = CallSite::here()) {
    // Shortcut: only a device opened by name has a byte waiting to go out.
    if (shortcuts_ && (current_ == nullptr || current_->mode != ChannelMode::output || !current_->char_device)) {
      taken(Shortcut::end_statement);
      current_ = nullptr;
      return;
    }
    end_statement_in_general(site);
  }

  // The narrow ways a caller's own loop may take beside the statements,
  // with the shortcuts on (none, with them off).
  //
  // Shortcut of read_field: up to `most` of the fields the next reads of
  // input channel `number` would give, into `fields` (fewer behind a long
  // one), each lying whole in its buffer as read_field's quick case takes
  // one, none ending the data, each short enough that reading it leaves
  // room for a value as long and two of two bytes.
  std::size_t fields_ahead(int number, FieldMarks marks, FieldAhead* fields, std::size_t most);
  // The channel's place moved behind `last` of them, as reading it would.
  void take_fields(int number, const FieldAhead& last) {
    TextChannel* const c = lookup(number);
    c->pos = static_cast<std::size_t>(last.next - c->buffer.get());
  }

  // Shortcut of write_item, for a caller's loop of lines: output channel
  // `number`, which line_room places lines on, where it is a file written
  // block by block; none otherwise (and with the shortcuts off). It stays
  // so until a statement opens or closes channels.
  TextChannel* line_channel(int number) const {
    TextChannel* const c = lookup(number);
    return shortcuts_ && c != nullptr && c->block_output ? c : nullptr;
  }
  // A place for a line of `n` bytes and its line end (kBufferSlack writable
  // bytes behind them) on a line_channel, where all of it can go into the
  // blocks with no write on the way that could fail; none otherwise.
  char* line_room(TextChannel& c, std::size_t n) {
    n += kFileLineEnd.size();
    if (fits_in_block(c, n)) return c.buffer.get() + c.fill;
    if (n <= 2 * kBlockBytes - c.fill && c.gathered.next_block_joins()) return line_across_blocks_.data();
    return nullptr;
  }
  // The line at line_room's place ended at `end`: its bytes from `from`
  // and the line end put into the blocks as put_line puts them.
  void end_line(TextChannel& c, const char* from, char* end) { put_line(c, from, put_line_end(end)); }
  // The bytes [from, to) of line_room's place put into the blocks as items
  // of those bytes would be, in order from the place's start.
  void put_line(TextChannel& c, const char* from, const char* to) {
    taken(Shortcut::line_room);
    if (from == c.buffer.get() + c.fill) {
      c.fill += static_cast<std::size_t>(to - from);
      return;
    }
    put_line_across(c, std::string_view(from, static_cast<std::size_t>(to - from)));
  }

  void close_channels(std::initializer_list<int> numbers, CallSite site = CallSite::here());
  void close_all_channels(CallSite site = CallSite::here());
  // The closing at every end of the program (Errors::Steps): no statement
  // of the converter's makes that call, so a channel that fails to close
  // then is reported at a place of its own, 0028:002D.
  void close_all_at_end();
  ResolvedPath resolve_path(const StringValue& name, CallSite site = CallSite::here());

  // Where input file channel `number` has read to (read_place.h); none
  // for a number that is no such channel.
  std::optional<ReadPlace> read_place(int number) const;

  // Ends the statement under way without a line end (before an error report).
  void abandon_statement();

  // The column an output channel's current line has reached: bytes of 0x20
  // or above since the last carriage return, modulo 256; -1 when the number
  // is not open.
  int column(int number) const;

  class Impl;

 private:
  using ChannelTable = std::array<std::unique_ptr<TextChannel>, kMaxChannel + 1>;
  // The channel open under `number`, or none (also for a number out of range).
  static TextChannel* channel_in(const ChannelTable& channels, int number) {
    return number >= 1 && number <= kMaxChannel ? channels[static_cast<std::size_t>(number)].get() : nullptr;
  }
  TextChannel* lookup(int number) const { return channel_in(channels_, number); }
  // A file's line end put at `at` (with room behind it); where it ends.
  static char* put_line_end(char* at) {
    std::memcpy(at, kFileLineEnd.data(), kFileLineEnd.size());
    return at + kFileLineEnd.size();
  }
  // Whether `n` bytes fit behind what an output file's block holds.
  static bool fits_in_block(const TextChannel& c, std::size_t n) { return n <= kBlockBytes - c.fill; }
  bool read_field_where_it_lies(StringValue& into, CallSite site);
  void put_line_across(TextChannel& c, std::string_view bytes);
  StringValue read_field_in_general(CallSite site);
  bool read_field_unless_end_in_general(StringValue& into, CallSite site);
  void select_output_in_general(int number, CallSite site);
  void write_item_in_general(const StringValue& text, After after, CallSite site);
  void end_statement_in_general(CallSite site);

  // The open channels by number, and the one the statement under way uses
  // (none: the screen). Impl works on these.
  ChannelTable channels_{};
  TextChannel* current_ = nullptr;
  // A line that line_room cannot place inside the block, until it is put
  // across the block's end.
  std::array<char, 2 * kBlockBytes + kBufferSlack> line_across_blocks_{};
  std::unique_ptr<Impl> impl_;
  Errors& errors_;
  Strings& strings_;
  const bool shortcuts_;
};

}  // namespace runtime
