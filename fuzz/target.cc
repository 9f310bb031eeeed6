// One libFuzzer target: FUZZ_CHECK names the check of fuzz/checks.h it
// runs (the build compiles this file once per check).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The slower ways of a check on a sample of the inputs, so that the
  // fuzzer tries many more of them in its time.
  fuzz_support::sample_slower_ways();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A finding escapes as an exception: libFuzzer sees the abort and keeps the input.
  fuzz_checks::FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
