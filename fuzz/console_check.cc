// The console over arbitrary texts, pictures, values, cursor moves and keys,
// on every geometry, drawn on a terminal (UTF-8 or not) or redirected to
// standard output. After every operation the cursor is on the screen; the
// run ends by the program's end or a report of error 5 or 13; the terminal
// receives only characters and the console's own moves, whatever the bytes
// shown; redirected output writes every line end as CR LF and no NUL byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "runtime/runtime.h"

namespace {

using fuzz_support::Reader;
using fuzz_support::require;

// Common sizes, small ones the screen does not fit, and none at all.
constexpr host::TerminalSize kGeometries[] = {{80, 25}, {40, 25}, {80, 43}, {80, 50}, {132, 60},
                                             {20, 10}, {1, 1},   {0, 0},   {500, 300}};

void check_cursor(runtime::Console& console) {
  require(console.cursor_row() >= 1 && console.cursor_row() <= console.rows(), "the cursor row left the screen");
  require(console.cursor_column() >= 1 && console.cursor_column() <= console.width() + 1,
          "the cursor column left the screen");
}

void run_operations(runtime::Runtime& rt, testing_support::FakeHost& host, Reader& in) {
  runtime::Console& console = rt.console;
  while (!in.done()) {
    const unsigned char op = in.byte();
    switch (op % 9) {
      case 0:
        console.clear_screen();
        break;
      case 1: {
        // Rows and columns around every edge, beyond 255 and below 0 too.
        const int high = (op & 0x80) != 0 ? 256 : 0;
        const int row = in.byte() - 2 + high;
        const int column = in.byte() - 2;
        console.move_cursor(row, column);
        break;
      }
      case 2:
        console.show_text(rt.strings.make(in.text()));
        break;
      case 3:
        console.end_line();
        break;
      case 4: {
        const runtime::StringValue picture = rt.strings.make(in.text());
        console.show_picture(picture, in.single());
        break;
      }
      case 5: {
        const runtime::StringValue picture = rt.strings.make(in.text());
        console.show_picture(picture, rt.strings.make(in.text()));
        break;
      }
      case 6:
        console.poll_key();
        break;
      case 7:
        host.keyboard.append(in.text());
        break;
      case 8:
        console.show_char(in.byte());
        break;
    }
    check_cursor(console);
  }
}

}  // namespace

void fuzz_checks::console(std::string_view input) {
  fuzz_support::enter_scratch_folder();
  Reader in(input);
  // The first byte sets the scene: where the screen goes and its geometry.
  const unsigned char setting = in.byte();
  const bool on_terminal = (setting & 1) != 0;
  const bool utf8 = (setting & 2) != 0;
  const bool keyboard_is_terminal = (setting & 4) != 0;

  testing_support::FakeHost host;
  host.display = on_terminal;
  host.stdout_console = on_terminal;
  host.utf8 = utf8;
  host.size = kGeometries[(setting >> 3) % std::size(kGeometries)];
  host.stdin_console = keyboard_is_terminal;
  // Keys for the key wait after a report on the console, so it never waits.
  host.keyboard = " ";
  runtime::Runtime rt(host);
  const auto ended = testing_support::run_to_end([&] {
    rt.start();
    run_operations(rt, host, in);
    rt.errors.end_program();
  });
  require(ended.has_value(), "the program did not end");
  const int status = ended->status;
  require(status == 0 || status == 5 || status == 13, "an unexpected end", host.stdout_bytes);
  if (on_terminal) {
    const std::string fault = fuzz_support::terminal_fault(host.display_bytes, utf8);
    require(fault.empty(), "the terminal received " + fault, host.display_bytes);
  } else {
    const std::string_view out = host.stdout_bytes;
    require(out.find('\0') == std::string_view::npos, "a NUL byte on redirected output", out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\r') require(i + 1 < out.size() && out[i + 1] == '\n', "a CR without its LF", out);
      if (out[i] == '\n') require(i > 0 && out[i - 1] == '\r', "an LF without its CR", out);
    }
  }
}
