// The checks each fuzz target makes of one input. The fuzz targets
// (target.cc) hand every input libFuzzer makes to one of them; the test
// suite hands them the seed corpora (tests/unit/fuzz_regression_test.cc),
// so every finding kept in fuzz/corpus/ is checked in every build. A check
// that fails throws fuzz_support::Finding.
#pragma once

#include <string_view>

namespace fuzz_checks {

void read_field(std::string_view input);
void conversion(std::string_view input);
void file_names(std::string_view input);
void console(std::string_view input);
void faults(std::string_view input);
void channels(std::string_view input);

struct Check {
  std::string_view name;  // fuzz/NAME_check.cc, target fuzz_NAME, seeds in fuzz/corpus/NAME/
  void (*run)(std::string_view input);
};

// Every check, the one list of them: the build reads the names from here
// (fuzz/checks.cmake), so each entry stays on a line of its own.
inline constexpr Check kChecks[] = {
    {"read_field", read_field},
    {"conversion", conversion},
    {"file_names", file_names},
    {"console", console},
    {"faults", faults},
    {"channels", channels},
};

}  // namespace fuzz_checks
