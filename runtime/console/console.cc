// Placeholder: the screen model and terminal come next.
#include "runtime/console/console.h"

namespace runtime {

class Console::Impl {};

Console::Console(host::Host&, Errors&, Strings&) {}
Console::~Console() = default;
void Console::probe() {}
void Console::clear_screen(CallSite) {}
void Console::move_cursor(int, int, CallSite) {}
void Console::show_text(const StringValue&, CallSite) {}
void Console::end_line(CallSite) {}
void Console::show_picture(const StringValue&, const PictureValue&, CallSite) {}
StringValue Console::poll_key(CallSite) { return {}; }
void Console::show_char(unsigned char) {}
void Console::flush() {}
int Console::width() const { return 80; }
int Console::rows() const { return 25; }
int Console::cursor_row() const { return 1; }
int Console::cursor_column() const { return 1; }

}  // namespace runtime
