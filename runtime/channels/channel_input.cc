// Reading: the byte reader, end_of_input and read_field.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "runtime/channels/channels_impl.h"

namespace runtime {
namespace {

// Bytes that interrupt a run of ordinary bytes while a field is gathered,
// besides the NUL (a C string's end, here a stop of both kinds);
// everything else is copied straight from the buffer.
constexpr char kPlainStops[] = {',', '\r', '\n', kCtrlZ, '\0'};
constexpr char kQuotedStops[] = {'"', kCtrlZ, '\0'};

// The value taken from a raw text: without leading blanks and tabs; then
// either the text after a leading quote up to the next one, or the rest
// without trailing blanks (tabs stay). (No raw text begins with a line
// feed: outside quotes a line feed ends the field.)
std::string_view value_of(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  raw.remove_prefix(i);
  if (!raw.empty() && raw.front() == '"') {
    raw.remove_prefix(1);
    return raw.substr(0, raw.find('"'));
  }
  std::size_t n = raw.size();
  while (n > 0 && raw[n - 1] == ' ') --n;
  return raw.substr(0, n);
}

// The staging area the raw text is gathered in; the growing value is
// extended each time it fills.
constexpr std::size_t kStagingBytes = 255;
// The first staging fill past that length.
constexpr std::size_t kTooLongAt = (kMaxRawText / kStagingBytes + 1) * kStagingBytes;

// The most bytes a value may hold in `room` bytes of string area.
std::size_t most_bytes_in(std::size_t room) { return room < 2 ? 0 : (room - 2) & ~std::size_t{1}; }

}  // namespace

// --- the operations --------------------------------------------------------

int Channels::end_of_input(int number, CallSite site) {
  OperationScope scope(errors_, site);
  return impl_->end_of_input(number);
}

void Channels::select_input(int number, CallSite site) {
  OperationScope scope(errors_, site);
  impl_->select_input(number);
}

StringValue Channels::read_field_in_general(CallSite site) {
  OperationScope scope(errors_, site);
  return *impl_->read_field(false);
}

bool Channels::read_field_unless_end_in_general(StringValue& into, CallSite site) {
  OperationScope scope(errors_, site);
  std::optional<StringValue> field = impl_->read_field(true);
  if (!field) return false;
  into = std::move(*field);
  return true;
}

// --- the byte reader ---------------------------------------------------------

bool Channels::Impl::refill(TextChannel& c) {
  if (c.may_wait) console_.flush();
  host::Result<std::size_t> r;
  // A wait broken off by a signal: acted on (a job-control stop gives the
  // terminal back and comes back here), the read is made again.
  do {
    errors_.check_stop_signal();
    r = host_.read(c.handle, c.buffer.get(), c.capacity);
  } while (r.fault == host::Fault::interrupted);
  if (c.may_wait) console_.input_waited();
  if (!r.ok()) fail(c, HostCall::read, r.fault, false);
  c.read_before += c.fill;
  c.pos = 0;
  c.fill = r.value;
  if (c.fill == 0) {
    c.data_left = false;
    return false;
  }
  return true;
}

int Channels::Impl::keyboard_byte(TextChannel& c) {
  if (c.pushed_back >= 0) return std::exchange(c.pushed_back, -1);
  if (!c.data_left) return kEnd;
  for (;;) {
    errors_.check_stop_signal();
    char b = 0;
    if (host_.stdin_is_console()) {
      if (host_.read_keyboard(&b, 1) == 1) return static_cast<unsigned char>(b);
      console_.flush();
      host_.wait_keyboard(-1);
      console_.input_waited();
      continue;
    }
    bool at_end = false;
    const auto r = host_.read_stdin(&b, 1, &at_end);
    if (r.ok() && r.value == 1) return static_cast<unsigned char>(b);
    if (!r.ok() || at_end) {
      c.data_left = false;
      return kEnd;
    }
  }
}

inline int Channels::Impl::next_byte(TextChannel& c) {
  if (c.device == Device::kybd) return keyboard_byte(c);
  if (!c.data_left) return kEnd;
  if (c.pos == c.fill && !refill(c)) return kEnd;
  const int b = static_cast<unsigned char>(c.buffer[c.pos]);
  // Ctrl-Z ends a file for good and stays unread; a device may send it.
  if (b == kCtrlZ && !c.char_device) {
    c.data_left = false;
    return kEnd;
  }
  ++c.pos;
  return b;
}

inline void Channels::Impl::push_back(TextChannel& c, int byte) {
  if (c.device == Device::kybd)
    c.pushed_back = byte;
  else
    --c.pos;  // the byte is still in the buffer: it was the last one taken
}

// --- input statements --------------------------------------------------------

int Channels::Impl::end_of_input(int number) {
  TextChannel& c = open_channel_or_raise(number);
  if (c.mode != ChannelMode::input) errors_.raise_error(kBadFileMode);
  const int b = next_byte(c);
  if (b == kEnd) return -1;
  push_back(c, b);
  return 0;
}

void Channels::Impl::select_input(int number) {
  TextChannel& c = open_channel_or_raise(number);
  if (c.mode != ChannelMode::input) errors_.raise_error(kInputPastEndOfFile);
  current_ = &c;
}

// Shortcut of gathering byte by byte: copies the run of ordinary bytes
// that follows in the buffer, found by the library's search for any of the
// stops (a NUL behind the data, in the slack, ends it there).
inline void Channels::Impl::take_run(TextChannel& c, const char* stops) {
  if (!shortcuts_ || c.device == Device::kybd) return;
  taken(Shortcut::gather_run);
  char* const start = c.buffer.get() + c.pos;
  c.buffer[c.fill] = '\0';
  const std::size_t run = std::strcspn(start, stops);
  raw_.append(start, run);
  c.pos += run;
}

inline void Channels::Impl::raise_if_field_too_long() {
  if (raw_.size() >= raw_error_at_) fail_reading(raw_error_);
}

// A carriage return that ended a field takes the line feed after it along,
// on a channel opened by name. The keyboard is not looked ahead on: the line
// feed there is dropped when the next field starts with it.
void Channels::Impl::after_carriage_return(TextChannel& c) {
  if (!c.opened_by_name()) {
    c.line_feed_may_follow = true;
    return;
  }
  const int b = next_byte(c);
  if (b != '\n' && b != kEnd) push_back(c, b);
}

void Channels::Impl::gather_quoted(TextChannel& c) {
  raw_.push_back('"');
  for (;;) {
    const int b = next_byte(c);
    if (b == kEnd) return;
    if (b == '"') break;
    if (b != 0) raw_.push_back(static_cast<char>(b));
    take_run(c, kQuotedStops);
    raise_if_field_too_long();
  }
  int b = next_byte(c);
  while (b == ' ') b = next_byte(c);
  if (b == ',' || b == '\n' || b == kEnd) return;
  if (b == '\r') {
    after_carriage_return(c);
    return;
  }
  push_back(c, b);
}

void Channels::Impl::gather_plain(TextChannel& c, int b) {
  for (;; b = next_byte(c)) {
    switch (b) {
      case kEnd:
      case ',':
        return;
      case '\r':
        after_carriage_return(c);
        return;
      case '\n':
        return;  // a line end of its own, as a carriage return with its line feed
      case 0:
        break;  // dropped wherever it is, as if it were not there
      default:
        raw_.push_back(static_cast<char>(b));
        take_run(c, kPlainStops);
        raise_if_field_too_long();
    }
  }
}

void Channels::Impl::fail_reading(int error_number) {
  if (current_ != nullptr && current_->device == Device::file)
    errors_.raise_error(error_number, error_words_.reading_failed(*current_));
  errors_.raise_error(error_number);
}

std::optional<StringValue> Channels::Impl::read_field(bool end_may_come) {
  TextChannel& c = current_ != nullptr ? *current_ : keyboard_;
  if (c.mode != ChannelMode::input) errors_.raise_error(kInputPastEndOfFile);
  const std::size_t room = strings_.area().free_room();

  // The growing value fails at the first staging fill it cannot take: past
  // the longest value (5) or past the string area's free room (14).
  const std::size_t no_room_at = (most_bytes_in(room) / kStagingBytes + 1) * kStagingBytes;
  raw_error_at_ = std::min(kTooLongAt, no_room_at);
  raw_error_ = kTooLongAt <= no_room_at ? kIllegalFunctionCall : kOutOfStringSpace;

  raw_.clear();
  int b = next_byte(c);
  // The line feed of a line end whose carriage return ended the last field
  // belongs to that line end: dropped, and the field goes on behind it.
  if (std::exchange(c.line_feed_may_follow, false) && b == '\n') {
    gather_plain(c, next_byte(c));
  } else {
    while (b == ' ') b = next_byte(c);
    if (b == kEnd) {
      if (end_may_come) return std::nullopt;
      fail_reading(kInputPastEndOfFile);
    }
    if (b == '"')
      gather_quoted(c);
    else
      gather_plain(c, b);
  }

  if (raw_.size() > kMaxRawText) fail_reading(kIllegalFunctionCall);
  if (!strings_.area().has_room(string_cost(raw_.size()))) fail_reading(kOutOfStringSpace);
  return strings_.make(value_of(raw_));
}

}  // namespace runtime
