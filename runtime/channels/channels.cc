// Placeholder: the channels come next.
#include "runtime/channels/channels.h"

namespace runtime {

class Channels::Impl {};

Channels::Channels(host::Host&, Errors&, Strings&, Console&) {}
Channels::~Channels() = default;
void Channels::install() {}
void Channels::open_channel(const StringValue&, ChannelMode, int, CallSite) {}
int Channels::end_of_input(int, CallSite) { return -1; }
void Channels::select_input(int, CallSite) {}
StringValue Channels::read_field(CallSite) { return {}; }
void Channels::select_output(int, CallSite) {}
void Channels::write_item(const StringValue&, After, CallSite) {}
void Channels::end_statement(CallSite) {}
void Channels::close_channels(std::initializer_list<int>, CallSite) {}
void Channels::close_all_channels(CallSite) {}
ResolvedPath Channels::resolve_path(const StringValue&, CallSite) { return {}; }
void Channels::abandon_statement() {}

}  // namespace runtime
