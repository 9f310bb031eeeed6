// Writing and closing: output statements, block writes, line ends.
#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/channels/channels_impl.h"

namespace runtime {
namespace {

constexpr char kCtrlZ = 0x1A;

// The column after `bytes`: a carriage return sets it to 0, every byte of
// 0x20 or above counts one, other control bytes leave it. Items are counted
// eight bytes at a time: a byte is below 0x20 exactly when its top three
// bits are clear.
unsigned char column_after(unsigned char column, std::string_view bytes) {
  const auto cr = bytes.rfind('\r');
  if (cr != std::string_view::npos) {
    column = 0;
    bytes.remove_prefix(cr + 1);
  }
  constexpr std::uint64_t kTopBits = 0xE0E0E0E0E0E0E0E0u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  unsigned printable = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    const std::uint64_t top = word & kTopBits;
    printable += static_cast<unsigned>(std::popcount((top | (top << 1) | (top << 2)) & kHigh));
  }
  for (; i < bytes.size(); ++i) printable += static_cast<unsigned char>(bytes[i]) >= 0x20 ? 1u : 0u;
  return static_cast<unsigned char>(column + printable);
}

}  // namespace

void Channels::Impl::select_output(int number) {
  TextChannel& c = open_channel_or_52(number);
  if (c.mode != ChannelMode::output) errors_.raise_error(54);
  current_ = &c;
}

void Channels::Impl::write_item(const StringValue& text, After after, CallSite site) {
  if (current_ == nullptr) {
    console_.show_text(text, site);
    if (after == After::end_of_line) console_.end_line(site);
    return;
  }
  TextChannel& c = *current_;
  if (c.mode != ChannelMode::output) errors_.raise_error(54);  // selected for input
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
  put_bytes(c, c.device == Device::scrn ? std::string_view("\r") : std::string_view("\r\n"));
}

void Channels::Impl::put_bytes(TextChannel& c, std::string_view bytes) {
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
      std::string out(bytes);
      std::erase(out, '\xFF');
      std::string_view rest = out;
      while (!rest.empty()) {
        const auto r = host_.write_stdout(rest.data(), rest.size());
        if (!r.ok() || r.value == 0) break;  // the old direct output could not fail
        rest.remove_prefix(r.value);
      }
      break;
    }
    case Device::scrn:
      for (char b : bytes) console_.show_char(static_cast<unsigned char>(b));
      break;
    case Device::kybd:
      break;
  }
  c.column = column_after(c.column, bytes);
}

void Channels::Impl::put_file_bytes(TextChannel& c, std::string_view bytes) {
  // A full block goes out only when the next byte comes, so a close finds
  // it still waiting.
  while (!bytes.empty()) {
    if (c.fill == kBlockBytes) write_block(c, false);
    const std::size_t n = std::min(bytes.size(), kBlockBytes - c.fill);
    std::memcpy(c.buffer.get() + c.fill, bytes.data(), n);
    c.fill += n;
    bytes.remove_prefix(n);
  }
}

void Channels::Impl::write_block(TextChannel& c, bool closing) {
  errors_.check_stop_signal();
  if (c.truncate_pending) {
    // The old contents go only now, at the still unmoved position 0.
    const host::Fault f = host_.truncate(c.handle);
    if (f != host::Fault::none) fail(c, HostCall::write, f, closing || releases_channel(f));
    c.truncate_pending = false;
  }
  if (c.fill == 0) return;
  const auto r = host_.write(c.handle, c.buffer.get(), c.fill);
  if (!r.ok()) fail(c, HostCall::write, r.fault, closing || releases_channel(r.fault));
  // What the disk took stays; the channel cannot go on.
  if (r.value < c.fill) fail_released(c, c.char_device ? 57 : 61);
  c.fill = 0;
}

void Channels::Impl::write_waiting_byte(TextChannel& c, bool closing) {
  if (c.fill == 0) return;
  const auto r = host_.write(c.handle, c.buffer.get(), 1);
  if (!r.ok()) fail(c, HostCall::write, r.fault, closing || releases_channel(r.fault));
  if (r.value < 1) fail_released(c, 57);
  c.fill = 0;
}

// --- errors --------------------------------------------------------------------

void Channels::Impl::fail(TextChannel& c, HostCall call, host::Fault fault, bool release_it) {
  const int e = error_for(call, fault, host_.system_version(), c.char_device);
  if (release_it) release(c);
  errors_.raise_error(e);
}

void Channels::Impl::fail_released(TextChannel& c, int error) {
  release(c);
  errors_.raise_error(error);
}

// --- closing -----------------------------------------------------------------

void Channels::Impl::close(TextChannel& c) {
  if (current_ == &c) current_ = nullptr;
  if (c.device == Device::file) {
    if (c.mode == ChannelMode::output) {
      if (c.char_device)
        write_waiting_byte(c, true);
      else
        write_block(c, true);
    }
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
