// A small program of the runtime's own, for the screen tests in a terminal:
// it draws a known screen with the console and answers keys, so that the
// console can be checked end to end before and apart from the converter.
//
//   screen_demo usage            five lines, then the end (like the usage text)
//   screen_demo keys [PID_FILE]  shows every key polled on row 4; ESC ends
//   screen_demo error            an illegal cursor position: report and key prompt
//   screen_demo scroll           thirty lines: the region scrolls, row 25 stays
//   screen_demo wrap             a line of 45 bytes (wraps on a 40-column screen)
//   screen_demo count N          the converter's screen work for N triangles
//                                (a count row and three polls each), for timing
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/native_host.h"
#include "runtime/runtime.h"

namespace {

using runtime::Runtime;
using runtime::StringValue;

StringValue text(std::string_view s) { return StringValue::literal(s); }

void line(Runtime& rt, std::string_view s) {
  rt.console.show_text(text(s));
  rt.console.end_line();
}

[[noreturn]] void usage(Runtime& rt) {
  rt.console.clear_screen();
  for (int i = 1; i <= 5; ++i) line(rt, "usage line " + std::to_string(i));
  rt.errors.end_program();
}

void write_pid(const char* path) {
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
    std::fclose(f);
  }
}

std::string hex_of(std::string_view bytes) {
  std::string out;
  char two[4];
  for (char c : bytes) {
    std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

[[noreturn]] void keys(Runtime& rt, const char* pid_file) {
  rt.console.clear_screen();
  // Glyphs: 0x01 face, 0xB0 shade, 0x1B arrow, and a control sequence that
  // must show as text.
  line(rt, "keys demo \x01\xb0\x1b[31m end");
  rt.console.move_cursor(25, 1);
  rt.console.show_text(text("status row"));
  rt.console.move_cursor(2, 1);
  line(rt, "press keys; ESC ends");
  if (pid_file != nullptr) write_pid(pid_file);
  int count = 0;
  for (;;) {
    const StringValue key = rt.console.poll_key();
    if (key.empty()) {
      const timespec pause{0, 1'000'000};
      ::nanosleep(&pause, nullptr);  // the demo idles; the converter would work
      continue;
    }
    if (key.bytes() == "\x1b") {
      rt.console.move_cursor(5, 1);
      line(rt, "ESC");
      rt.errors.end_program();
    }
    rt.console.move_cursor(4, 1);
    ++count;
    // Blanks behind, so that a shorter line covers a longer one.
    std::string shown = "key " + std::to_string(count) + ": " + hex_of(key.bytes());
    shown.resize(20, ' ');
    line(rt, shown);
  }
}

[[noreturn]] void error(Runtime& rt) {
  rt.console.clear_screen();
  line(rt, "before the error");
  rt.console.move_cursor(26, 1);
  rt.errors.end_program();
}

[[noreturn]] void scroll(Runtime& rt) {
  rt.console.clear_screen();
  rt.console.move_cursor(25, 1);
  rt.console.show_text(text("status row"));
  rt.console.move_cursor(1, 1);
  for (int i = 1; i <= 30; ++i) line(rt, "line " + std::to_string(i));
  rt.errors.end_program();
}

[[noreturn]] void wrap(Runtime& rt) {
  rt.console.clear_screen();
  line(rt, std::string(45, 'w'));
  rt.errors.end_program();
}

[[noreturn]] void count(Runtime& rt, long n) {
  rt.console.clear_screen();
  const StringValue picture = text("########### triangles processed.");
  for (long i = 1; i <= n; ++i) {
    rt.console.move_cursor(3, 1);
    rt.console.show_picture(picture, static_cast<float>(i));
    for (int vertex = 0; vertex < 3; ++vertex) {
      if (rt.console.poll_key().bytes() == "\x1b") rt.errors.end_program();
    }
  }
  rt.errors.end_program();
}

}  // namespace

int main(int argc, char** argv) {
  host::NativeHost host(argc, argv);
  Runtime rt(host);
  rt.start();
  const std::string mode = argc > 1 ? argv[1] : "usage";
  if (mode == "keys") keys(rt, argc > 2 ? argv[2] : nullptr);
  if (mode == "error") error(rt);
  if (mode == "scroll") scroll(rt);
  if (mode == "wrap") wrap(rt);
  if (mode == "count") count(rt, argc > 2 ? std::atol(argv[2]) : 1000000);
  usage(rt);
}
