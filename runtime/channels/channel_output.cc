// Writing and closing: output statements, block writes, line ends.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "runtime/channels/channels_impl.h"

namespace runtime {

// The column after `bytes`: a carriage return sets it to 0, every byte of
// 0x20 or above counts one, other control bytes leave it.
unsigned char column_after(unsigned char column, std::string_view bytes) {
  // From the end back to the last carriage return, in one pass: a block
  // holds whole lines but its last.
  unsigned printable = 0;
  std::size_t i = bytes.size();
  for (; i > 0 && bytes[i - 1] != '\r'; --i) printable += static_cast<unsigned char>(bytes[i - 1]) >= 0x20 ? 1u : 0u;
  if (i > 0) column = 0;
  return static_cast<unsigned char>(column + printable);
}

// The same after the gathered blocks: from the last one back to the one
// with the last carriage return.
unsigned char column_after(unsigned char column, const GatheredBlocks& g) {
  unsigned char printable = 0;
  for (std::size_t i = g.pieces(); i-- > 0;) {
    const std::string_view block = g.piece(i);
    if (block.find('\r') != std::string_view::npos) return static_cast<unsigned char>(column_after(0, block) + printable);
    printable = static_cast<unsigned char>(printable + column_after(0, block));
  }
  return static_cast<unsigned char>(column + printable);
}

unsigned char column_of(const TextChannel& c) {
  if (!c.block_output) return c.column;
  // A file's column is kept up to the gathered blocks (none, block by
  // block): they are counted once a window, as they go to the host.
  return column_after(column_after(c.column, c.gathered), std::string_view(c.buffer.get(), c.fill));
}

int Channels::column(int number) const {
  const TextChannel* c = impl_->find(number);
  return c == nullptr ? -1 : column_of(*c);
}

// --- the operations --------------------------------------------------------

void Channels::select_output_in_general(int number, CallSite site) {
  OperationScope scope(errors_, site);
  impl_->select_output(number);
}

void Channels::write_item_in_general(const StringValue& text, After after, CallSite site) {
  OperationScope scope(errors_, site);
  text.end_intermediate();
  impl_->write_item(text, after, site);
}

void Channels::end_statement_in_general(CallSite site) {
  OperationScope scope(errors_, site);
  impl_->end_statement();
}

void Channels::Impl::select_output(int number) {
  TextChannel& c = open_channel_or_raise(number);
  if (c.mode != ChannelMode::output) errors_.raise_error(kBadFileMode);
  current_ = &c;
}

void Channels::Impl::write_item(const StringValue& text, After after, CallSite site) {
  if (current_ == nullptr) {
    console_.show_text(text, site);
    if (after == After::end_of_line) console_.end_line(site);
    return;
  }
  TextChannel& c = *current_;
  if (c.mode != ChannelMode::output) errors_.raise_error(kBadFileMode);  // selected for input
  put_bytes(c, text.bytes());
  if (after == After::end_of_line) {
    line_end(c);
    end_statement();
  }
}

void Channels::Impl::end_statement() {
  TextChannel* c = current_;
  current_ = nullptr;
  if (c != nullptr && c->mode == ChannelMode::output && c->char_device) write_waiting_byte(*c, false);
}

void Channels::Impl::line_end(TextChannel& c) {
  put_bytes(c, c.device == Device::scrn ? std::string_view("\r") : kFileLineEnd);
}

void Channels::put_line_across(TextChannel& c, std::string_view bytes) { impl_->put_file_bytes(c, bytes); }

void Channels::Impl::write_full_block(TextChannel& c) {
  // Shortcut of write_block: a block that only joins the window begun has
  // nothing on the way that could fail, and nothing to count before the
  // window goes.
  GatheredBlocks& g = c.gathered;
  if (shortcuts_ && g.next_block_joins()) {
    taken(Shortcut::joined_block);
    std::swap(c.buffer, g.blocks[g.fill / kBlockBytes]);
    g.fill += kBlockBytes;
    c.fill = 0;
    return;
  }
  write_block(c, false);
}

void Channels::Impl::put_file_bytes(TextChannel& c, std::string_view bytes) {
  // A full block goes out only when the next byte comes, so a close finds
  // it still waiting.
  while (!bytes.empty()) {
    if (c.fill == kBlockBytes) write_full_block(c);
    const std::size_t n = std::min(bytes.size(), kBlockBytes - c.fill);
    std::memcpy(c.buffer.get() + c.fill, bytes.data(), n);
    c.fill += n;
    bytes.remove_prefix(n);
  }
}

void Channels::Impl::put_bytes(TextChannel& c, std::string_view bytes) {
  if (!c.block_output) c.column = column_after(c.column, bytes);
  switch (c.device) {
    case Device::file:
      if (!c.char_device) {
        put_file_bytes(c, bytes);
        break;
      }
      // A device opened by name: one byte at a time through its 1-byte
      // buffer, and never a Ctrl-Z, which would end the device's data.
      for (char b : bytes) {
        if (b == kCtrlZ) continue;
        if (c.fill == 1) write_waiting_byte(c, false);
        c.buffer[0] = b;
        c.fill = 1;
      }
      break;
    case Device::cons: {
      // Straight to standard output, unbuffered; 0xFF never goes out.
      // The old direct output could not fail: a failing write is passed over.
      std::string out(bytes);
      std::erase(out, '\xFF');
      host_.write_all_stdout(out);
      break;
    }
    case Device::scrn:
      for (char b : bytes) console_.show_char(static_cast<unsigned char>(b));
      break;
    case Device::kybd:
      break;
  }
}

void Channels::Impl::write_block(TextChannel& c, bool closing) {
  // A stop signal is acted on where the statements look for one, between
  // whole items, never here inside the item that fills the block: the item
  // crossing it is then written whole before the program ends. At the
  // close it is looked at (whatever ends the program, a signal that came
  // meanwhile ends it by that signal).
  if (closing) errors_.check_stop_signal();
  if (c.truncate_pending) {
    // The old contents go only now, at the still unmoved position 0.
    const host::Fault f = host_.truncate(c.handle);
    if (f != host::Fault::none) fail(c, HostCall::write, f, closing || releases_channel(f));
    c.truncate_pending = false;
  }
  if (c.fill > 0 && !gather_block(c)) {
    const auto r = host_.write(c.handle, c.buffer.get(), c.fill);
    if (!r.ok()) fail(c, HostCall::write, r.fault, closing || releases_channel(r.fault));
    c.gathered.written += r.value;
    // What the disk took stays; the channel cannot go on.
    if (r.value < c.fill) fail_short_write(c);
    c.column = column_of(c);
    c.fill = 0;
  }
  if (closing || c.gathered.fill == kWindowBytes) write_gathered(c, closing);
}

// --- gathered blocks ---------------------------------------------------------
// A shortcut of the rule "one write per block": it may only be taken where
// no block's own write could have failed.

bool Channels::Impl::gather_block(TextChannel& c) {
  GatheredBlocks& g = c.gathered;
  const std::uint64_t at = g.written + g.fill;
  if (g.fill == 0 && at >= g.next_look) look_ahead(c, at);
  // Windows follow one another and fill with whole blocks, so a block that
  // does not fit comes only when none waits: it goes alone, in order.
  if (at + c.fill > g.sure_up_to) return false;
  std::swap(c.buffer, g.blocks[g.fill / kBlockBytes]);
  g.fill += c.fill;
  c.fill = 0;
  return true;
}

// The window's memory, taken once: its block buffers and the host's room
// to write them in one go. Gathering is a shortcut of writing block by
// block and must not make a run fail that way would finish: where memory
// is short the blocks go one by one instead (without the program's
// handler, which would end it with "Out of memory"), and nothing taken for
// the window is kept.
bool take_window_memory(GatheredBlocks& g, host::Host& host) {
  if (g.blocks[0]) return true;
  const std::new_handler handler = std::set_new_handler(nullptr);
  bool taken_all = true;
  for (auto& b : g.blocks) {
    b.reset(new (std::nothrow) char[kBlockBytes + kBufferSlack]);
    if (!b) {
      taken_all = false;
      break;
    }
  }
  taken_all = taken_all && host.take_room_for_pieces(kWindowBlocks, kWindowBytes);
  std::set_new_handler(handler);
  if (!taken_all)
    for (auto& b : g.blocks) b.reset();
  return taken_all;
}

void Channels::Impl::look_ahead(TextChannel& c, std::uint64_t at) {
  GatheredBlocks& g = c.gathered;
  // Asked once a window: where room is short, the window's blocks go one
  // by one and the next window asks again.
  g.next_look = at + kWindowBytes;
  // Shortcut for "every block is a write of its own": a window the disk is
  // sure to take goes out in one write.
  if (!shortcuts_ || g.room_stays || !host_.set_room_aside(c.handle, at, kWindowBytes)) return;
  if (!take_window_memory(g, host_)) {
    g.room_stays = !host_.give_back_room(c.handle);
    return;
  }
  taken(Shortcut::gathered_blocks);
  g.sure_up_to = at + kWindowBytes;
  g.room_set_aside = true;
}

void Channels::Impl::write_gathered(TextChannel& c, bool closing) {
  GatheredBlocks& g = c.gathered;
  if (g.fill == 0) return;
  // The room was set aside: only what nobody could know before (a device
  // failing, say) stops this write, and what the disk took stays.
  std::array<std::string_view, kWindowBlocks> pieces;
  for (std::size_t i = 0; i < g.pieces(); ++i) pieces[i] = g.piece(i);
  const auto r = host_.write_pieces(c.handle, pieces.data(), g.pieces());
  if (!r.ok()) fail(c, HostCall::write, r.fault, closing || releases_channel(r.fault));
  g.written += r.value;
  if (r.value < g.fill) fail_short_write(c);
  c.column = column_after(c.column, g);
  g.fill = 0;
}

void Channels::Impl::give_back_room(TextChannel& c) {
  if (!c.gathered.room_set_aside || c.handle < 0) return;
  c.gathered.room_set_aside = false;
  if (!host_.give_back_room(c.handle)) c.gathered.room_stays = true;
}

void Channels::Impl::write_waiting_byte(TextChannel& c, bool closing) {
  if (c.fill == 0) return;
  const auto r = host_.write(c.handle, c.buffer.get(), 1);
  if (!r.ok()) fail(c, HostCall::write, r.fault, closing || releases_channel(r.fault));
  if (r.value < 1) fail_short_write(c);
  c.fill = 0;
}

// --- errors --------------------------------------------------------------------

void Channels::Impl::fail(TextChannel& c, HostCall call, host::Fault fault, bool release_it) {
  // A transfer that a stop signal broke off: the program ends by that
  // signal (closing every channel with what it holds), not with an error.
  errors_.check_stop_signal();
  const int e = error_for(call, fault, host_.system_version(), c.char_device);
  error_words_.transfer_failed(c, call, fault);
  if (release_it) {
    give_back_room(c);
    release(c);
  } else {
    c.refused = true;
  }
  errors_.raise_error(e, error_words_);
}

void Channels::Impl::fail_short_write(TextChannel& c) {
  errors_.check_stop_signal();  // as in fail
  const int e = error_for_short_write(host_.system_version(), c.char_device);
  error_words_.write_fell_short(c);
  give_back_room(c);
  release(c);
  errors_.raise_error(e, error_words_);
}

// --- closing -----------------------------------------------------------------

void Channels::Impl::close(TextChannel& c) {
  if (current_ == &c) current_ = nullptr;
  if (c.device == Device::file) {
    if (c.mode == ChannelMode::output && !c.refused) {
      if (c.char_device)
        write_waiting_byte(c, true);
      else
        write_block(c, true);
    }
    give_back_room(c);
    const host::Fault f = host_.close(c.handle);
    c.handle = -1;
    if (f != host::Fault::none) fail(c, HostCall::close, f, true);
  }
  release(c);
}

void Channels::Impl::close_all() {
  for (auto& slot : channels_)
    if (slot) close(*slot);
}

}  // namespace runtime
