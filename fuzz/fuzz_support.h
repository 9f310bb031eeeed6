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


// Makes a fresh folder the current directory, once per process (at the
// first input, so that a libFuzzer parent process that only runs jobs keeps
// its own), and removes it at exit. The folder lies in memory (/dev/shm)
// where the system has one and TMPDIR does not say otherwise: every input
// writes and reads real files, and a disk file system would spend most of
// a run cutting and flushing them. Paths handed to the fuzzer must
// therefore be absolute, as fuzz/run's are.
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

// The bytes a target works on. An input may ask for one long stretch: FF FE
// and two bytes n, then a piece ended by a second FF FE or by the input's
// end, stand for the piece repeated to 32000 + n % 2000 bytes; what comes
// before the first FF FE and after the second is kept as it is. So short
// inputs reach fields at the longest string value and beyond, which the
// fuzzer would seldom grow to by itself, and only where the input puts the
// piece: the fields around it stay as short as the input has them.
std::string expand(std::string_view input);

// Whether the slower ways of a check (a run made once more another way to
// compare, or a second environment) are taken for this input. In the test
// suite always; under the fuzzer for one input in `one_in`, chosen by the
// input's bytes so that a finding replays. The cheaper runs of a check are
// made for every input, so the fuzzer explores at their pace.
bool take_slower_ways(std::string_view input, unsigned one_in);
// Called once by a fuzz target before its first input.
void sample_slower_ways();

// Whether the bytes of `part` occur in `whole` in the same order.
bool is_subsequence(std::string_view part, std::string_view whole);

// A set of byte values, made once for texts checked against it often.
class ByteSet {
 public:
  // The bytes of `source`, with a to z also in upper case (all a raw file or
  // a shown name can hold of the input), and the bytes of `fixed`.
  ByteSet(std::string_view source, std::string_view fixed);
  bool holds_all(std::string_view text) const;

 private:
  bool present_[256] = {};
};

}  // namespace fuzz_support
