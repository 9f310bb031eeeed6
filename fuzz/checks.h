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

}  // namespace fuzz_checks
