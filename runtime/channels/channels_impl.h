// The inside of Channels, shared by its source files.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runtime/channels/channels.h"
#include "runtime/channels/error_words.h"
#include "runtime/channels/host_errors.h"
#include "runtime/channels/text_channel.h"
#include "runtime/console/console.h"
#include "runtime/errors/errors.h"

namespace runtime {

inline constexpr int kEnd = -1;  // a byte read that met the end

// The device names that are not files; the ports are reserved, and this
// host has none to give them.
enum class Reserved { none, kybd, scrn, cons, port, pipe };

class Channels::Impl {
 public:
  Impl(host::Host& host, Errors& errors, Strings& strings, Console& console,
       ChannelTable& channels, TextChannel*& current, bool shortcuts)
      : host_(host),
        errors_(errors),
        strings_(strings),
        console_(console),
        channels_(channels),
        current_(current),
        shortcuts_(shortcuts),
        error_words_(host) {
    keyboard_.device = Device::kybd;
  }
  ~Impl();

  // --- opening (channels.cc) ------------------------------------------------
  void open(const StringValue& name, ChannelMode mode, int number);
  ResolvedPath resolve(std::string_view name);
  // Who explains the errors of an open of `name` (ChannelErrorWords).
  const Explainer& opening(std::string_view name, ChannelMode mode) { return error_words_.opening(name, mode); }
  std::optional<ReadPlace> place_of(int number) const;

  // --- lookup ---------------------------------------------------------------
  TextChannel* find(int number) const { return channel_in(channels_, number); }
  // The channel open under `number`; raises "Bad file name or number" when
  // none is.
  TextChannel& open_channel_or_raise(int number) {
    TextChannel* c = find(number);
    if (c == nullptr) raise_not_open();
    return *c;
  }

  // --- input (channel_input.cc) ------------------------------------------
  int end_of_input(int number);
  void select_input(int number);
  // The next field; none where only blanks are left before the end and
  // `end_may_come` (otherwise "Input past end of file").
  std::optional<StringValue> read_field(bool end_may_come);

  // --- output (channel_output.cc) ------------------------------------------
  void select_output(int number);
  void write_item(const StringValue& text, After after, CallSite site);
  void end_statement();
  void abandon_statement() { current_ = nullptr; }
  // Bytes into a file's blocks, a full block going out when the next byte
  // comes.
  void put_file_bytes(TextChannel& c, std::string_view bytes);

  // --- closing (channel_output.cc) ------------------------------------------
  void close(TextChannel& c);
  void close_all();

 private:
  [[noreturn]] void raise_not_open();

  // Opening; each raises the error that stops the open.
  // Binds a channel to a reserved device (its mode checked, its record's
  // room taken).
  void bind_device(TextChannel& c, Reserved reserved);
  // Opens a file for a channel and takes its record's and buffer's room.
  void open_file(TextChannel& c, ResolvedPath path);
  // Raises "File already open" when another channel, or standard output,
  // holds the output file; and when the input file is standard input.
  void refuse_open_file(const ResolvedPath& path, const std::string& where);
  void refuse_standard_input(const std::string& where);
  // Opens the host's file, created first for output when missing.
  host::Handle host_open(const std::string& where, ChannelMode mode);

  // Input. A read that fails raises its error (refill).
  int next_byte(TextChannel& c);
  void push_back(TextChannel& c, int byte);
  bool refill(TextChannel& c);
  int keyboard_byte(TextChannel& c);
  void take_run(TextChannel& c, const char* stops);
  // Raises the field's error once its raw text is as long as it may grow.
  void raise_if_field_too_long();
  void after_carriage_return(TextChannel& c);
  // Raises an error of the field being read, with its words.
  [[noreturn]] void fail_reading(int error_number);
  void gather_quoted(TextChannel& c);
  void gather_plain(TextChannel& c, int first);

  // Output. A write that fails raises its error (write_block,
  // write_waiting_byte, write_gathered, and what puts bytes through them).
  void put_bytes(TextChannel& c, std::string_view bytes);
  // A full block, written as the next byte for it would write it. The
  // channel's block buffer may be another one afterwards (see
  // GatheredBlocks): c.buffer is looked up again, never kept across.
  void write_full_block(TextChannel& c);
  void write_block(TextChannel& c, bool closing);
  void write_waiting_byte(TextChannel& c, bool closing);
  bool gather_block(TextChannel& c);
  void look_ahead(TextChannel& c, std::uint64_t at);
  void write_gathered(TextChannel& c, bool closing);
  void give_back_room(TextChannel& c);
  void line_end(TextChannel& c);

  // Raises the error for a failed host call: the channel released first
  // when that is the rule.
  [[noreturn]] void fail(TextChannel& c, HostCall call, host::Fault fault, bool release);
  // Raises the error for a write the system took only in part; what it took
  // stays, the channel is released.
  [[noreturn]] void fail_short_write(TextChannel& c);
  void release(TextChannel& c);

  host::Host& host_;
  Errors& errors_;
  Strings& strings_;
  Console& console_;
  ChannelTable& channels_;
  TextChannel*& current_;
  const bool shortcuts_;  // also: output blocks gathered into large writes
  // Input from the keyboard when no channel is selected.
  TextChannel keyboard_{};

  // The raw text of the field being read; kept between reads so that its
  // room is allocated once.
  std::string raw_;
  ChannelErrorWords error_words_;
  std::size_t raw_error_at_ = 0;  // the length at which gathering fails
  int raw_error_ = 0;               // and with which error
};

}  // namespace runtime
