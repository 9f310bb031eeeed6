// The channel operations the converter calls, and opening.
#include "runtime/channels/channels.h"

#include <utility>

#include "host/letter_case.h"
#include "runtime/channels/channels_impl.h"
#include "runtime/channels/path_resolution.h"

namespace runtime {
namespace {

using host::upper_letter;

// "NAME:" with a reserved device name in its first four characters, any
// letter case, anything after the colon.
Reserved reserved_device(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return Reserved::none;
  std::string four;
  for (char c : name.substr(0, 4)) four += upper_letter(c);
  if (four == "KYBD") return Reserved::kybd;
  if (four == "SCRN") return Reserved::scrn;
  if (four == "CONS") return Reserved::cons;
  if (four == "PIPE") return Reserved::pipe;
  // This host has no serial or printer ports to give them.
  if (four == "COM1" || four == "COM2" || four == "LPT1" || four == "LPT2" || four == "LPT3") return Reserved::port;
  return Reserved::none;
}

}  // namespace

// --- the public operations ---------------------------------------------------

Channels::Channels(host::Host& host, Errors& errors, Strings& strings, Console& console, bool shortcuts)
    : impl_(std::make_unique<Impl>(host, errors, strings, console, channels_, current_, shortcuts)),
      errors_(errors),
      strings_(strings),
      shortcuts_(shortcuts) {}
Channels::~Channels() = default;

void Channels::open_channel(const StringValue& name, ChannelMode mode, int number, CallSite site) {
  OperationScope scope(errors_, site);
  name.end_intermediate();
  const ExplainedBy explained(errors_, impl_->opening(name.bytes(), mode));
  impl_->open(name, mode, number);
}

void Channels::close_channels(std::initializer_list<int> numbers, CallSite site) {
  OperationScope scope(errors_, site);
  impl_->abandon_statement();
  if (numbers.size() == 0) {
    impl_->close_all();
    return;
  }
  for (int n : numbers)
    if (TextChannel* c = impl_->find(n)) impl_->close(*c);
}

void Channels::close_all_at_end() { close_all_channels(kClosingAtEndSite); }

void Channels::close_all_channels(CallSite site) {
  OperationScope scope(errors_, site);
  impl_->abandon_statement();
  impl_->close_all();
}

ResolvedPath Channels::resolve_path(const StringValue& name, CallSite site) {
  OperationScope scope(errors_, site);
  name.end_intermediate();
  return impl_->resolve(name.bytes());
}

void Channels::abandon_statement() { impl_->abandon_statement(); }

std::optional<ReadPlace> Channels::read_place(int number) const { return impl_->place_of(number); }

std::optional<ReadPlace> Channels::Impl::place_of(int number) const {
  const TextChannel* c = find(number);
  if (c == nullptr || c->mode != ChannelMode::input || c->device != Device::file) return std::nullopt;
  return error_words_.place_of(*c);
}

// --- opening -----------------------------------------------------------------

void Channels::Impl::raise_not_open() { errors_.raise_error(kBadFileNameOrNumber); }

Channels::Impl::~Impl() {
  // Only reached when the process goes on after the program (tests): the
  // handles go back without a last write.
  for (auto& c : channels_)
    if (c && c->handle >= 0) host_.close(c->handle);
}

ResolvedPath Channels::Impl::resolve(std::string_view name) {
  PathOutcome out = resolve_name(name, host_);
  if (out.error != 0) errors_.raise_error(out.error, error_words_.name_refused(std::move(out.why)));
  return std::move(out.path);
}

void Channels::Impl::open(const StringValue& name, ChannelMode mode, int number) {
  if (name.empty()) errors_.raise_error(kBadFileNameOrNumber);
  const Reserved reserved = reserved_device(name.bytes());
  ResolvedPath path;
  if (reserved == Reserved::none) {
    path = resolve(name.bytes());
    error_words_.found_at(path.host_path);
    if (path.wildcard)
      errors_.raise_error(kBadFileName, error_words_.name_refused("it holds * or ?, which name no one file"));
  }
  if (number < 1 || number > kMaxChannel) errors_.raise_error(kBadFileNameOrNumber);
  if (find(number) != nullptr) errors_.raise_error(kFileAlreadyOpen);

  auto c = std::make_unique<TextChannel>();
  c->number = number;
  c->mode = mode;
  if (reserved != Reserved::none)
    bind_device(*c, reserved);
  else
    open_file(*c, std::move(path));
  channels_[static_cast<std::size_t>(number)] = std::move(c);
}

void Channels::Impl::bind_device(TextChannel& c, Reserved reserved) {
  switch (reserved) {
    case Reserved::pipe:
    case Reserved::port:
      errors_.raise_error(kDeviceUnavailable);
    case Reserved::cons:
    case Reserved::scrn:
      if (c.mode != ChannelMode::output) errors_.raise_error(kBadFileMode);
      c.device = reserved == Reserved::cons ? Device::cons : Device::scrn;
      break;
    case Reserved::kybd:
      if (c.mode != ChannelMode::input) errors_.raise_error(kBadFileMode);
      c.device = Device::kybd;
      break;
    case Reserved::none:
      break;
  }
  // A device has no buffer and takes only its record's room.
  c.room = kChannelRecordBytes - kBlockBytes;
  if (!strings_.area().try_take(c.room)) errors_.raise_error(kOutOfMemory);
}

void Channels::Impl::refuse_open_file(const ResolvedPath& path, const std::string& where) {
  // Opening for output a file that another channel holds would empty it:
  // refused before the host is asked to open it, by the resolved text and
  // by the file itself (letter case, relative and absolute names, links).
  for (const auto& other : channels_)
    if (other && other->device == Device::file && other->path == path.text) errors_.raise_error(kFileAlreadyOpen);
  if (const auto id = host_.identity_of_path(where)) {
    for (const auto& other : channels_)
      if (other && other->identity == id) errors_.raise_error(kFileAlreadyOpen);
    // Standard output is a file opened for the program: the raw data
    // would be mixed with the progress rows there (`facetup scene >
    // SCENE.raw`).
    if (id == host_.stdout_identity()) errors_.raise_error(kFileAlreadyOpen);
  }
}

void Channels::Impl::refuse_standard_input(const std::string& where) {
  // A scene that is the program's own standard input (a link to
  // /dev/stdin, the scene piped in) would lose bytes to the key polls.
  if (const auto id = host_.identity_of_path(where); id && id == host_.stdin_identity())
    errors_.raise_error(kFileAlreadyOpen);
}

host::Handle Channels::Impl::host_open(const std::string& where, ChannelMode mode) {
  const host::Version version = host_.system_version();
  if (mode == ChannelMode::input) {
    const auto h = host_.open_for_reading(where);
    if (!h.ok()) {
      // An open that a stop signal broke off (a named pipe waiting for
      // its writer) ends the program by that signal.
      errors_.check_stop_signal();
      errors_.raise_error(error_for(HostCall::open_input, h.fault, version));
    }
    return h.value;
  }
  const auto h = host_.open_for_writing(where);
  if (h.ok()) return h.value;
  if (const int e = error_for(HostCall::open_output, h.fault, version); e != 0) errors_.raise_error(e);
  // Not there yet: created under the spelling given, and kept open.
  const auto made = host_.create_file(where);
  if (!made.ok()) errors_.raise_error(error_for(HostCall::create, made.fault, version));
  return made.value;
}

void Channels::Impl::open_file(TextChannel& c, ResolvedPath path) {
  const auto found = host_.match_existing(path.host_path, c.mode == ChannelMode::output);
  if (found.ok()) error_words_.found_at(found.value);
  if (!found.ok())
    errors_.raise_error(error_for(c.mode == ChannelMode::input ? HostCall::open_input : HostCall::open_output,
                                  found.fault, host_.system_version()));
  if (c.mode == ChannelMode::output)
    refuse_open_file(path, found.value);
  else
    refuse_standard_input(found.value);
  c.handle = host_open(found.value, c.mode);

  c.room = kChannelRecordBytes;
  if (!strings_.area().try_take(c.room)) {
    c.room = 0;
    host_.close(std::exchange(c.handle, -1));
    errors_.raise_error(kOutOfMemory);
  }
  c.path = std::move(path.text);
  c.host_path = found.value;
  c.identity = host_.identity(c.handle);
  c.char_device = host_.is_character_device(c.handle);
  c.may_wait = c.mode == ChannelMode::input && host_.read_may_wait(c.handle);
  if (c.char_device) {
    if (host_.set_raw_mode(c.handle) != host::Fault::none) {
      release(c);
      errors_.raise_error(kDeviceIoError);
    }
    c.capacity = 1;
  } else {
    c.capacity = c.mode == ChannelMode::input ? kReadBufferBytes : kBlockBytes;
    c.truncate_pending = c.mode == ChannelMode::output;
    c.block_output = c.mode == ChannelMode::output;
  }
  c.buffer = std::make_unique<char[]>(c.capacity + kBufferSlack);
}

void Channels::Impl::release(TextChannel& c) {
  if (current_ == &c) current_ = nullptr;
  if (c.handle >= 0) {
    host_.close(c.handle);
    c.handle = -1;
  }
  strings_.area().give_back(c.room);
  c.room = 0;
  if (c.number >= 1 && c.number <= kMaxChannel && channels_[static_cast<std::size_t>(c.number)].get() == &c)
    channels_[static_cast<std::size_t>(c.number)].reset();  // c is gone from here on
}

}  // namespace runtime
