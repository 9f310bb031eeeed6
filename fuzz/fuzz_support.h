// What the fuzz targets share: a private folder to run in and the checks
// every target makes of what the program showed and wrote (a piece of the
// program is run to its end by testing_support::run_to_end).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/strings/numbers.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_to_end.h"

namespace fuzz_support {

// The input, taken a piece at a time; past its end every piece is zero.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return bytes_.empty(); }
  unsigned char byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<unsigned char>(bytes_[0]);
    bytes_.remove_prefix(1);
    return b;
  }
  std::string_view text() {
    const std::size_t wanted = byte();  // before the size is looked at
    const std::size_t n = std::min(wanted, bytes_.size());
    const std::string_view t = bytes_.substr(0, n);
    bytes_.remove_prefix(n);
    return t;
  }
  // Any finite single: the runtime never holds an infinity or a NaN, since
  // the arithmetic that would make one raises an error instead.
  runtime::Single single() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    runtime::Single v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return std::isfinite(v) ? v : runtime::Single{0};
  }

 private:
  std::string_view bytes_;
};


// Makes a fresh folder below the system's temporary folder the current
// directory, once per process (at the first input, so that a libFuzzer
// parent process that only runs jobs keeps its own), and removes it at exit.
// Paths handed to the fuzzer must therefore be absolute, as fuzz/run's are.
void enter_scratch_folder();

void put_file(const std::string& name, std::string_view bytes);
// The whole file; nullopt when it does not exist.
std::optional<std::string> get_file(const std::string& name);
void remove_file(const std::string& name);

// How many file descriptors the process holds. Every run must give back
// what it took, or a long conversion would run out of them.
int open_descriptors();

// What a check found: the rule broken, with the bytes concerned.
struct Finding : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A finding: prints what was violated, with the bytes concerned, and throws
// Finding (under libFuzzer, nothing catches it: the abort keeps the input).
[[noreturn]] void finding(std::string_view what, std::string_view detail = {});
inline void require(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) finding(what, detail);
}

// Whether `output` ends with the one-line report of `error_number`:
// CR LF, the text, " in module FACETUP  at address XXXX:XXXX", CR LF.
bool ends_with_report(std::string_view output, int error_number);

// Checks bytes meant for a terminal: nothing in them may do more than show
// characters and make the console's own moves. Returns what is wrong, or
// an empty text. With `utf8`, the text must be valid UTF-8 without C1
// controls; without it, plain ASCII.
std::string terminal_fault(std::string_view bytes, bool utf8);

// The bytes a target works on. An input that begins with FF FE and two
// bytes n stands for the rest of it repeated to 32000 + n % 2000 bytes: so
// short inputs reach fields at the longest string value and beyond, which
// the fuzzer would seldom grow to by itself.
std::string expand(std::string_view input);

// Whether the bytes of `part` occur in `whole` in the same order.
bool is_subsequence(std::string_view part, std::string_view whole);

// The input's bytes, with a to z also in upper case: all a raw file or a
// shown name can hold, besides the fixed texts.
bool only_bytes_of(std::string_view text, std::string_view source, std::string_view fixed);

}  // namespace fuzz_support
