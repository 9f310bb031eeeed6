// The console over arbitrary texts, pictures, values, cursor moves, keys and
// time passing, on every geometry, drawn on a terminal (UTF-8 or not) or
// redirected to standard output. After every operation the cursor is on the
// screen; the run ends by the program's end or a report of error 5 or 13;
// the terminal receives only characters and the console's own moves,
// whatever the bytes shown; redirected output writes every line end as CR LF
// and no NUL byte. And the run ends the same, shows the same bytes and leaves
// the cursor in the same place whether the runtime's shortcuts are on or off.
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

// Pictures as the program's own constants (show_picture_at knows a
// constant again by its bytes): a count row, others of every kind of
// field, one with a control byte, one too wide, none at all.
const runtime::StringValue kConstantPictures[] = {
    runtime::StringValue::literal("########### triangles processed."),
    runtime::StringValue::literal("#####"),
    runtime::StringValue::literal("count #################### of them, and a long text after"),
    runtime::StringValue::literal("\t####### after a tab, to a line of 40"),
    runtime::StringValue::literal("##.## and some more text behind it!"),
    runtime::StringValue::literal("######################### are too many"),
    runtime::StringValue::literal("no field in this picture, 32 long"),
    runtime::StringValue::literal(""),
};

// `cursors`: where the cursor stood after each operation.
void run_operations(runtime::Runtime& rt, testing_support::FakeHost& host, Reader& in, std::string& cursors) {
  runtime::Console& console = rt.console;
  // The count row's place and count, kept from one show to the next.
  int count_row = 3;
  int count_column = 1;
  runtime::Single count = 0;
  while (!in.done()) {
    const unsigned char op = in.byte();
    switch (op % 11) {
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
      case 9: {
        // Mostly at the same place with a count one more, as the program
        // shows its count row.
        const unsigned char how = in.byte();
        if ((how & 0x80) != 0) {
          count_row = in.byte() - 2;
          count_column = in.byte() - 2;
        }
        switch (how & 3) {
          case 0: count = in.single(); break;
          case 3: break;
          default: count += 1; break;
        }
        const auto& picture = kConstantPictures[(how >> 2) % std::size(kConstantPictures)];
        console.show_picture_at(count_row, count_column, picture, count);
        break;
      }
      case 10:
        // Time passes: the terminal comes due for drawing.
        *host.clock_us += in.byte() * 1000;
        break;
    }
    check_cursor(console);
    cursors += std::to_string(console.cursor_row()) + "," + std::to_string(console.cursor_column()) + " ";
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

  struct Outcome {
    int status = -1;
    std::string shown;  // what the terminal or standard output received
    std::string cursors;
  };
  const auto run = [&](bool shortcuts) {
    testing_support::FakeHost host;
    host.display = on_terminal;
    host.stdout_console = on_terminal;
    host.utf8 = utf8;
    host.size = kGeometries[(setting >> 3) % std::size(kGeometries)];
    host.stdin_console = keyboard_is_terminal;
    // Keys for the key wait after a report on the console, so it never waits.
    host.keyboard = " ";
    // A clock that moves only when the input says, so that two runs draw
    // alike.
    host.clock_us = 0;
    runtime::Runtime rt(host, runtime::RuntimeOptions{runtime::kStringAreaBytes, shortcuts});
    Reader ops = in;
    std::string cursors;
    const auto ended = testing_support::run_to_end([&] {
      rt.start();
      run_operations(rt, host, ops, cursors);
      rt.errors.end_program();
    });
    require(ended.has_value(), "the program did not end");
    cursors += std::to_string(rt.console.cursor_row()) + "," + std::to_string(rt.console.cursor_column());
    Outcome outcome{ended->status, on_terminal ? host.display_bytes : host.stdout_bytes, cursors};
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
    return outcome;
  };
  const Outcome quick = run(true);
  const Outcome plain = run(false);
  require(quick.status == plain.status, "with and without shortcuts the run ends differently",
          std::to_string(quick.status) + " " + std::to_string(plain.status));
  require(quick.shown == plain.shown, "with and without shortcuts the screens differ", quick.shown);
  require(quick.cursors == plain.cursors, "with and without shortcuts the cursor goes elsewhere",
          quick.cursors + "\n" + plain.cursors);
}
